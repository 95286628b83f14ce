// The lock in the address box and its popover, over fake controls that
// report what a page's connection is; the controls' own reports of real
// pages are tried in connection_security_test.
#include "engine/security/certificates.h"
#include "address_bar/security_popover.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"
#include "site/rules.h"
#include "site/site.h"
#include "support/fake_browser_control.h"
#include "support/test_authority.h"
#include "support/ui_helpers.h"
#include "base/owned.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lock = ConnectionSecurity::Lock;

ConnectionSecurity page(Lock lock, const std::string& address)
{
  ConnectionSecurity s;
  s.lock = lock;
  s.address = address;
  s.host = site::host_of(address);
  s.encrypted = lock == Lock::secure || lock == Lock::mixed_content || lock == Lock::accepted_certificate;
  return s;
}

class SecurityIndicatorTest : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
  }
  void TearDown() override
  {
    for (Gtk::Window* w : visible_windows(window.get()))
      w->hide();
    window.reset();
  }

  FakeBrowserControl& fake(int i) { return *fakes.made[i]; }
  Gtk::Entry& entry() { return *window->ComboBoxAdres->get_entry(); }

  // The lock's accessible object, as a screen reader finds it under the box.
  owned::Object<AtkObject> lock_accessible()
  {
    AtkObject* box = gtk_widget_get_accessible(GTK_WIDGET(entry().gobj()));
    for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
      owned::Object<AtkObject> child(atk_object_ref_accessible_child(box, i));
      if (child && atk_object_get_role(child.get()) == ATK_ROLE_ICON)
        return child;
    }
    return nullptr;
  }
  std::string lock_name()
  {
    const auto lock = lock_accessible();
    const char* name = lock ? atk_object_get_name(lock.get()) : nullptr;
    return name ? name : "";
  }
  std::string lock_tooltip()
  {
    return owned::take(gtk_entry_get_icon_tooltip_text(entry().gobj(), GTK_ENTRY_ICON_PRIMARY));
  }
  // Clicks the lock as a screen reader does: through its accessible action,
  // which the toolkit turns into the icon's press.
  bool click_lock()
  {
    const auto lock = lock_accessible();
    return lock && ATK_IS_ACTION(lock.get()) && atk_action_do_action(ATK_ACTION(lock.get()), 0);
  }
  bool popover_shown() { return window->security_popover() && window->security_popover()->get_visible(); }

  UseFakeBrowserControls fakes;
  std::unique_ptr<TFMain> window;
};

struct LockWords {
  Lock lock;
  const char* words;  // tooltip and accessible name; empty: no lock
};

// Each state in its own tab; switching shows each tab's lock, words and all.
TEST_F(SecurityIndicatorTest, TheLockFollowsTheTabSwitchAndSaysItsWords)
{
  const LockWords table[] = {
    {Lock::secure, "Защищённое соединение"},
    {Lock::mixed_content, "Соединение защищено не полностью"},
    {Lock::accepted_certificate, "Сертификат не проверен: вы решили продолжить"},
    {Lock::insecure, "Соединение не защищено"},
    {Lock::none, ""},
  };
  const int tabs = static_cast<int>(std::size(table));
  for (int i = 1; i < tabs; ++i)
    window->MNewListClick();
  ASSERT_EQ(UMainBrowser::TabsCreated, tabs);
  // Reported in the background: only the active tab's shows.
  for (int i = 0; i < tabs; ++i)
    fake(i).raise_security(page(table[i].lock, "https://site" + std::to_string(i) + ".example/"));
  EXPECT_EQ(window->ComboBoxAdres->lock_text(), "") << "the last tab, active, has no lock";

  // There and back: each tab's own, never the one before.
  for (int i : {0, 3, 1, 4, 2, 0}) {
    SCOPED_TRACE(i);
    window->PageControl1->set_current_page(i);
    EXPECT_EQ(window->ComboBoxAdres->lock_text(), table[i].words);
    EXPECT_EQ(lock_tooltip(), table[i].words);
    EXPECT_EQ(lock_name(), table[i].words) << "a screen reader says the words";
    EXPECT_EQ(gtk_entry_get_icon_storage_type(entry().gobj(), GTK_ENTRY_ICON_PRIMARY) != GTK_IMAGE_EMPTY,
              *table[i].words != '\0');
  }
  // The active tab's next page changes it at once.
  fake(0).raise_security(page(Lock::insecure, "http://site0.example/"));
  EXPECT_EQ(lock_name(), "Соединение не защищено");
  EXPECT_FALSE(popover_shown()) << "nothing opens by itself";
}

TEST_F(SecurityIndicatorTest, TheLockOpensThePopoverThatTellsTheSiteAndForgetsItsAnswers)
{
  const std::string address = "https://secure.example/page";
  auto& rules = site::for_run().permissions;
  rules.take(address, "geolocation", site::Permissions::Reply::allow);
  rules.take(address, "camera", site::Permissions::Reply::deny);
  rules.take("https://other.example/", "camera", site::Permissions::Reply::allow);

  ConnectionSecurity s = page(Lock::secure, address);
  s.certificate = certificates::describe(TestAuthority::get().server_certificate("secure.example").get());
  fake(0).raise_security(s);
  ASSERT_TRUE(click_lock());
  ASSERT_TRUE(pump_until([&] { return popover_shown(); }));
  SecurityPopover& popover = *window->security_popover();
  EXPECT_EQ(popover.SecurityHost->get_text(), "secure.example");
  EXPECT_EQ(popover.SecurityVerdict->get_text(), "Защищённое соединение");
  EXPECT_EQ(popover.SecuritySubject->get_text(), "secure.example");
  EXPECT_EQ(popover.SecurityIssuer->get_text(), "Тальвира: проверочный центр, Тальвира");
  EXPECT_EQ(popover.SecurityValidity->get_text().raw().rfind("с ", 0), 0u) << popover.SecurityValidity->get_text();
  EXPECT_TRUE(popover.SecurityShowCertificate->get_visible());
  EXPECT_EQ(popover.answer_texts(), (std::vector<Glib::ustring>{"Камера: запрещено", "Местоположение: разрешено"}));

  // «Забыть» forgets that answer of this site alone.
  ASSERT_EQ(popover.forget_buttons().size(), 2u);
  popover.forget_buttons()[0]->clicked();
  EXPECT_EQ(rules.decide(address, "camera"), site::Permissions::Decision::ask);
  EXPECT_EQ(rules.decide(address, "geolocation"), site::Permissions::Decision::allow);
  EXPECT_EQ(rules.decide("https://other.example/", "camera"), site::Permissions::Decision::allow);
  EXPECT_EQ(popover.answer_texts(), (std::vector<Glib::ustring>{"Местоположение: разрешено"}));
  rules.forget(address, "geolocation");
  rules.forget("https://other.example/", "camera");

  // The certificate in full, in gcr's viewer.
  popover.SecurityShowCertificate->clicked();
  Gtk::Window* viewer = nullptr;
  ASSERT_TRUE(pump_until([&] {
    for (Gtk::Window* w : visible_windows(window.get()))
      if (w->get_name() == "TalviraCertificate")
        viewer = w;
    return viewer != nullptr;
  }));
  EXPECT_EQ(viewer->get_title(), "Сертификат сайта secure.example");
  EXPECT_EQ(viewer->get_transient_for(), window.get());
  bool has_gcr_widget = false;
  std::function<void(GtkWidget*)> look = [&](GtkWidget* w) {
    has_gcr_widget = has_gcr_widget || g_str_has_prefix(G_OBJECT_TYPE_NAME(w), "GcrCertificate");
    if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* c = children; c; c = c->next)
        look(GTK_WIDGET(c->data));
      g_list_free(children);
    }
  };
  look(GTK_WIDGET(viewer->gobj()));
  EXPECT_TRUE(has_gcr_widget);
  // Nothing in it painted on gcr's pure red, «Подробности» above all.
  std::vector<std::string> red;
  std::function<void(GtkWidget*)> paint = [&](GtkWidget* w) {
    GdkRGBA* color = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(w);
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color, nullptr);
    if (color && color->alpha > 0 && color->red > 0.99 && color->green < 0.01 && color->blue < 0.01)
      red.push_back(G_OBJECT_TYPE_NAME(w));
    gdk_rgba_free(color);
    if (GTK_IS_CONTAINER(w))
      gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* child, gpointer f) {
        (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
      }, &paint);
  };
  ASSERT_TRUE(pump_until([&] {
    bool expander = false;
    std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
      expander = expander || GTK_IS_EXPANDER(w);
      if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* child, gpointer f) {
          (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
        }, &find);
    };
    find(GTK_WIDGET(viewer->gobj()));
    return expander;
  })) << "no «Подробности»";
  paint(GTK_WIDGET(viewer->gobj()));
  EXPECT_TRUE(red.empty()) << red.front();
  EXPECT_TRUE(pump_until([&] { return !popover_shown(); }));
  dynamic_cast<Gtk::Dialog&>(*viewer).response(Gtk::RESPONSE_CLOSE);
}

// The popover counts the requests to ads and trackers its page was kept
// from, as the count grows, and says nothing of none.
TEST_F(SecurityIndicatorTest, ThePopoverCountsTheBlockedRequestsOfItsPage)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  fake(0).raise_security(page(Lock::secure, "https://news.example/"));
  fake(0).raise_blocked(3);
  fake(1).raise_blocked(9);
  ASSERT_TRUE(click_lock());
  ASSERT_TRUE(pump_until([&] { return popover_shown(); }));
  Gtk::Label& blocked = *window->security_popover()->SecurityBlocked;
  EXPECT_TRUE(blocked.get_visible());
  EXPECT_EQ(blocked.get_text(), "Заблокировано запросов к рекламе и счётчикам: 3");
  fake(0).raise_blocked(4);
  EXPECT_EQ(blocked.get_text(), "Заблокировано запросов к рекламе и счётчикам: 4");
  fake(1).raise_blocked(10);
  EXPECT_EQ(blocked.get_text(), "Заблокировано запросов к рекламе и счётчикам: 4") << "another tab's count";
  // A new page starts at none.
  fake(0).raise_blocked(0);
  EXPECT_FALSE(blocked.get_visible());
}

// The popover tells of the page it was opened for; when the page changes
// under it, or the tab does, it closes rather than act on another page.
TEST_F(SecurityIndicatorTest, ThePopoverClosesWhenItsPageGoes)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  fake(0).raise_security(page(Lock::insecure, "http://plain.example/"));
  fake(1).raise_security(page(Lock::secure, "https://secure.example/"));
  ASSERT_TRUE(click_lock());
  ASSERT_TRUE(pump_until([&] { return popover_shown(); }));
  EXPECT_EQ(window->security_popover()->SecurityVerdict->get_text(), "Соединение не защищено");
  EXPECT_FALSE(window->security_popover()->SecurityShowCertificate->get_visible()) << "no certificate over http";

  // Another tab's page changes nothing.
  fake(1).raise_security(page(Lock::insecure, "http://elsewhere.example/"));
  EXPECT_TRUE(popover_shown());
  // Its own page moving on closes it.
  fake(0).raise_security(page(Lock::secure, "https://plain.example/"));
  EXPECT_TRUE(pump_until([&] { return !popover_shown(); }));

  ASSERT_TRUE(click_lock());
  ASSERT_TRUE(pump_until([&] { return popover_shown(); }));
  window->PageControl1->set_current_page(1);
  EXPECT_TRUE(pump_until([&] { return !popover_shown(); }));

  // No lock, nothing to click.
  fake(1).raise_security(page(Lock::none, "talvira:start"));
  EXPECT_EQ(lock_accessible(), nullptr);
  EXPECT_FALSE(click_lock());
}

// While the page of an address sent to another site has not come in (a
// question about a client certificate may hold it), the box shows that
// address and no lock of the page before; the new page's facts bring the
// lock back, and so does a load that comes to nothing.
TEST_F(SecurityIndicatorTest, AnAddressOfAnotherSiteShowsNoLockUntilItsPageComesIn)
{
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  fake(0).url = "https://bank.example/";
  fake(0).raise_security(page(Lock::secure, "https://bank.example/"));
  const auto send = [&](const char* address) {
    entry().grab_focus();
    entry().set_text(address);
    press_key(*window, GDK_KEY_Return);
    ASSERT_EQ(fake(0).navigated.back(), address);
  };
  struct SendCase {
    const char* address;
    const char* lock;
  };
  for (const SendCase& c : {SendCase{"https://bank.example/statement#june", "Защищённое соединение"},
                            SendCase{"shop.example", ""}}) {
    send(c.address);
    EXPECT_EQ(window->ComboBoxAdres->lock_text(), c.lock) << c.address;
    EXPECT_EQ(lock_name(), c.lock) << c.address;
  }
  EXPECT_FALSE(click_lock()) << "no popover of the bank beside the shop";
  window->PageControl1->set_current_page(1);
  window->PageControl1->set_current_page(0);
  EXPECT_EQ(entry().get_text(), "shop.example");
  EXPECT_EQ(window->ComboBoxAdres->lock_text(), "") << "back in the tab, still the bank's page";

  // The shop's page comes in.
  fake(0).raise_security(page(Lock::insecure, "http://shop.example/"));
  EXPECT_EQ(window->ComboBoxAdres->lock_text(), "Соединение не защищено");

  // Another site again, whose load ends with no page: the shop's is back, lock and all.
  fake(0).url = "http://shop.example/";
  send("https://other.example/");
  EXPECT_EQ(window->ComboBoxAdres->lock_text(), "");
  fake(0).raise_progress(100, 100);
  EXPECT_EQ(entry().get_text(), "http://shop.example/");
  EXPECT_EQ(window->ComboBoxAdres->lock_text(), "Соединение не защищено");
}

}  // namespace
