/*
 * Drives a browser control against a loopback server and checks what it does around a page: crash
 * recovery, script dialogs, pop-ups, new windows, the link menu and permission questions. A test
 * registers its pages and connects its handlers before it loads anything, because scripts may act
 * during the load. Results come back through page titles, server hit counts and signals, which
 * arrive later, so the tests wait with pump_until and wait_for_title. Where a second ControlWindow
 * appears, it is either the tab that must survive or the target handed to a new-window request.
 */
#include "browser_control/page_duties.h"
#include "browser_control/script_dialogs.h"
#include "browser_control/duties_test_support.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/infobar.h>
#include <gtkmm/messagedialog.h>

#include <csignal>

namespace {

// --- crashes

// A page that runs a worker, so that its web process has a thread the
// others lack and the test can tell which process to kill.
constexpr const char* worker_thread = "WebCore: Worker";
// The worker's source is a Blob inside the page, so the server needs no second file. Its
// one-second timer does nothing but keep the thread alive, and window.w keeps the worker
// reachable.
std::string page_with_worker(const std::string& title)
{
  return html_page(title, "<script>window.w = new Worker(URL.createObjectURL(new Blob("
                          "['setInterval(function () {}, 1000)'])));</script>");
}

TEST_F(DutiesTest, AKilledWebProcessShowsTheCrashPageAndReloadBringsThePageBack)
{
  server.add_page("/victim", page_with_worker("Страница-жертва"));
  server.add_page("/bystander", html_page("Соседняя вкладка"));
  ControlWindow second;
  BrowserControl* other = second.control;
  other->Navigate(server.url("/bystander"));
  // The other tab has finished loading before the victim starts, so its title later on shows
  // survival and not a late load.
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Соседняя вкладка"; }));

  load(server.url("/victim"));
  std::vector<pid_t> victims;
  // The worker's thread can start after the load has ended, so the search is repeated until it
  // turns up.
  ASSERT_TRUE(pump_until([&] {
    victims = browser_testing::web_processes_with_thread(worker_thread);
    return !victims.empty();
  })) << "no web process runs the page's worker";
  // With more than one match it would be unclear which process holds the victim page.
  ASSERT_EQ(victims.size(), 1u);
  // SIGKILL cannot be caught, so the process ends without any clean-up of its own, as in a hard
  // crash.
  kill(victims[0], SIGKILL);

  ASSERT_TRUE(wait_for_title("Страница аварийно завершилась"));
  EXPECT_EQ(control->LocationURL(), server.url("/victim")) << "the address stays";
  // Running a script needs a live web process to answer, which a title remembered by the control
  // would not prove.
  EXPECT_EQ(browser_testing::run_script(browser_testing::view_of(*other), "document.title"),
            "Соседняя вкладка")
      << "the other tab still works";

  // The crash page carries a button with the id "reload". The trailing 1 gives the script a plain
  // number as its value, since click() yields undefined.
  script("document.getElementById('reload').click(); 1");
  ASSERT_TRUE(wait_for_title("Страница-жертва"));
  // One hit for the first load and one for the reload: the crash page itself asks the server for
  // nothing.
  EXPECT_EQ(server.hits("/victim"), 2);
  EXPECT_EQ(other->LocationName(), "Соседняя вкладка");
}

// --- script dialogs

TEST_F(DutiesTest, APageThatKeepsRaisingDialogsCanBeSilenced)
{
  // Six alerts come first and a confirm last. By then dialogs are blocked, so confirm returns
  // false unseen and the title becomes "Конец false", which also tells the test that the script
  // ran to its end.
  server.add_page("/flood", html_page("Поток", "<script>"
                                              "for (let i = 1; i <= 6; ++i) alert('Сообщение ' + i);"
                                              "document.title = 'Конец ' + confirm('Ещё?');"
                                              "</script>"));
  std::vector<std::string> texts;
  std::vector<bool> offered;
  // The watch is in place before Navigate, because the alerts are raised while the page loads and
  // each holds the script up until it is answered.
  WindowWatch watch("TalviraScriptDialog", [&](Gtk::Window& window) {
    auto& dialog = dynamic_cast<Gtk::MessageDialog&>(window);
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_EQ(dialog.get_transient_for(), &this->window);
    EXPECT_EQ(dialog.get_title(), "Страница 127.0.0.1 сообщает");
    texts.push_back(dialog.property_text().get_value());
    // A missing check button is a result to record here, not an error: the early dialogs do not
    // offer to block.
    auto* block = find_named<Gtk::CheckButton>(dialog, "block");
    offered.push_back(block != nullptr);
    // Ticked before OK is clicked, because that click ends the dialog and takes the choice with
    // it.
    if (block)
      block->set_active(true);
    Gtk::Button* ok = find_button(dialog, "ОК");
    // A failed ASSERT returns from this lambda alone; the test body goes on waiting.
    ASSERT_NE(ok, nullptr);
    ok->clicked();
  });
  control->Navigate(server.url("/flood"));
  ASSERT_TRUE(wait_for_title("Конец false")) << texts.size() << " dialogs seen";

  // The plain dialogs plus the one that offers to block, where the box is ticked. The sum must
  // stay within the page's six alerts, or the texts compared below would run into the confirm.
  const int shown = script_dialogs::shown_before_offer + 1;
  ASSERT_EQ(texts.size(), static_cast<size_t>(shown)) << "blocked dialogs are not shown";
  for (int i = 0; i < shown; ++i) {
    EXPECT_EQ(texts[i], "Сообщение " + std::to_string(i + 1));
    // The index starts at zero, so the dialog at index shown_before_offer is the first with the
    // check button.
    EXPECT_EQ(offered[i], i >= script_dialogs::shown_before_offer) << "dialog " << i + 1;
  }

  // A new load of the page may ask again.
  load(server.url("/flood"));
  // The texts of both loads gather in one vector, so growth past the first count means that the
  // block ended with the old page.
  EXPECT_GT(texts.size(), static_cast<size_t>(shown));
}

// --- popups

// "/opener" tries a window as it loads, and a thousand on every click
// anywhere in the view.
TEST_F(DutiesTest, APopupNeedsAClickAndOneClickOpensOneWindow)
{
  server.add_page("/opener", html_page("Открывашка", R"html(<script>window.open('/popup')</script>
    <div onclick="for (let i = 0; i < 1000; ++i) window.open('/popup?' + i)"
         style="position:fixed; left:0; top:0; right:0; bottom:0">жми</div>)html"));
  server.add_page("/popup", html_page("Всплывашка"));
  // The two counters keep the outcomes apart: blocked counts windows refused, requests counts
  // windows let through. The request handler leaves its target unset, so the control opens
  // separate windows, which are looked for further down.
  int blocked = 0, requests = 0;
  page_duties::popup_blocked(view()).connect([&] { ++blocked; });
  control->signal_new_window2().connect([&](BrowserControl&, BrowserControl::Dispatch&, bool&) { ++requests; });

  load(server.url("/opener"));
  ASSERT_TRUE(pump_until([&] { return blocked == 1; })) << "the blocked popup was not reported";
  // The window tried during the load had no click behind it, so it must not reach the request
  // signal.
  EXPECT_EQ(requests, 0);

  for (int click = 1; click <= 2; ++click) {
    browser_testing::click_at(view(), 100, 100, 1);
    ASSERT_TRUE(pump_until([&] { return requests == click; })) << "click " << click;
    // The extra second gives the other calls of the thousand time to arrive if any were let
    // through.
    pump_for(1s);
    EXPECT_EQ(requests, click) << "one click, one window";
    // The load has already put blocked at 1, so after the first click it must be at least 2 and
    // after the second at least 3. The exact number of reports is left open.
    EXPECT_GT(blocked, click) << "the rest are reported";
  }
  // The clicks ask for "/popup?" and a number, so hits are counted by path without the query. A
  // third hit would mean that the window refused at load time had been fetched after all.
  ASSERT_TRUE(pump_until([&] { return server.hits("/popup") == 2; }));

  // A separate window says where it is, and the user cannot edit that.
  std::vector<Gtk::Entry*> addresses;
  ASSERT_TRUE(pump_until([&] {
    // Each attempt starts from an empty list, or a window seen in two attempts would count twice.
    addresses.clear();
    for (Gtk::Window* w : visible_windows(&window))
      if (auto* address = find_named<Gtk::Entry>(*w, "address"))
        addresses.push_back(address);
    return addresses.size() == 2;
  })) << addresses.size() << " separate windows";
  for (Gtk::Entry* address : addresses) {
    EXPECT_FALSE(address->get_editable());
    // Position 0 makes this a prefix check; which number follows the question mark is not fixed.
    EXPECT_TRUE(pump_until([&] { return address->get_text().find(server.url("/popup?")) == 0; }))
        << address->get_text();
  }
  // The pop-ups have no owner in this test, so they are destroyed by hand and do not stay on
  // screen for a later one.
  for (Gtk::Window* w : visible_windows(&window))
    gtk_widget_destroy(GTK_WIDGET(w->gobj()));
}

// "/links": one link to "/target" («Цель») that covers the view's top left
// 400×300 pixels, where the tests click.
void serve_link_page(LoopbackServer& server)
{
  server.add_page("/links", html_page("Ссылки", "<a id='l' href='/target' style='display:block; "
                                               "position:absolute; left:0; top:0; width:400px; "
                                               "height:300px'>ссылка</a>"));
  server.add_page("/target", html_page("Цель"));
}

TEST_F(DutiesTest, AMiddleClickOnALinkAsksForANewWindow)
{
  serve_link_page(server);
  ControlWindow second;
  BrowserControl* other = second.control;
  int requests = 0;
  control->signal_new_window2().connect([&](BrowserControl&, BrowserControl::Dispatch& target, bool&) {
    ++requests;
    // Handing over the second control's automation object makes the link load there, so its title
    // shows whether the target was used.
    target = other->automation_object();
  });
  load(server.url("/links"));

  // Button 2 is the middle one in GDK's numbering, and the point lies inside the 400×300 link.
  browser_testing::click_at(view(), 100, 100, 2);
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Цель"; }))
      << requests << " new-window requests";
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(control->LocationURL(), server.url("/links")) << "the page itself stays";
}

// Searches the widget tree depth first and returns the first menu item whose label contains the
// text, or null. An item that does not match is a container too, so the search goes on into its
// children.
GtkWidget* find_menu_item(GtkWidget* root, const std::string& label)
{
  if (GTK_IS_MENU_ITEM(root)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(root));
    if (text && std::string(text).find(label) != std::string::npos)
      return root;
  }
  if (!GTK_IS_CONTAINER(root))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    found = find_menu_item(GTK_WIDGET(l->data), label);
  // The list is the caller's to free but the widgets in it are not, so just the list nodes are
  // released.
  g_list_free(children);
  return found;
}

// GtkAction and its functions are deprecated in GTK 3; the warnings stay off for this test alone
// and return at the matching macro after it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
TEST_F(DutiesTest, TheContextMenuOpensALinkInANewWindowInRussian)
{
  serve_link_page(server);
  ControlWindow second;
  BrowserControl* other = second.control;
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = other->automation_object(); });
  load(server.url("/links"));

  // Runs after the control's own handler: the menu as the user would see it.
  struct Seen {
    std::string label;
    // Borrowed from the menu item. It also serves as the flag that the handler ran and found the
    // link entry.
    GtkAction* action = nullptr;
  } seen;
  // The unary plus turns the lambda into a plain function pointer, as a C callback needs. It can
  // capture nothing, so the result travels through the data pointer to seen.
  g_signal_connect(view(), "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data) -> gboolean {
                     auto* s = static_cast<Seen*>(data);
                     for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
                       auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
                       // The stock action identifies the entry whatever its language, which leaves
                       // the label free to be checked.
                       if (webkit_context_menu_item_get_stock_action(item) ==
                           WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
                         s->action = webkit_context_menu_item_get_action(item);
                         s->label = gtk_action_get_label(s->action);
                       }
                     }
                     // FALSE lets WebKit show the menu, which the next step has to find on screen.
                     return FALSE;
                   }),
                   &seen);
  browser_testing::click_at(view(), 100, 100, 3);
  ASSERT_TRUE(pump_until([&] { return seen.action != nullptr; })) << "no context menu";
  EXPECT_EQ(seen.label, "Открыть ссылку в новом окне");
  // Choose the item in the menu on screen.
  GtkWidget* chosen = nullptr;
  // The menu lives in a toplevel of its own that can appear after the signal, so the visible
  // toplevels are searched until the label turns up.
  ASSERT_TRUE(pump_until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_visible())
        if (auto* item = find_menu_item(GTK_WIDGET(w->gobj()), seen.label))
          chosen = item;
    return chosen != nullptr;
  })) << "the menu never showed";
  gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
  // Activating the item from code emits its signal without closing the menu, so the open menu is
  // popped down here.
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_visible())
      if (GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w->gobj())); menu && GTK_IS_MENU(menu))
        gtk_menu_popdown(GTK_MENU(menu));
  ASSERT_TRUE(pump_until([&] { return other->LocationName() == "Цель"; }));
  EXPECT_EQ(control->LocationURL(), server.url("/links"));
  // The handler holds a pointer to a local variable and must be gone before that variable is.
  g_signal_handlers_disconnect_by_data(view(), &seen);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// --- permissions

TEST_F(DutiesTest, APermissionIsAskedInTheTabDeniedByDefaultAndRemembered)
{
  server.add_page("/ask", html_page("Спрашивает"));
  load(server.url("/ask"));
  // The answer is written to the title once the promise settles. The trailing 1 becomes the
  // script's value in place of the promise, so the call need not wait for the user.
  const std::string request = "Notification.requestPermission().then(r => document.title = r); 1";
  script(request);
  Gtk::InfoBar* bar = nullptr;
  // The lambda both stores the bar and tests it, so bar is set once the wait succeeds.
  ASSERT_TRUE(pump_until([&] { return (bar = find_named<Gtk::InfoBar>(*control, "TalviraQuestion")); }));
  ASSERT_NE(find_button(*bar, "Разрешить"), nullptr);
  Gtk::Button* deny = find_button(*bar, "Запретить");
  ASSERT_NE(deny, nullptr);
  deny->clicked();
  ASSERT_TRUE(wait_for_title("denied"));
  // The result of the wait is ignored: it gives the bar up to two seconds to go away, and the
  // check after it decides.
  pump_until([&] { return !find_named<Gtk::InfoBar>(*control, "TalviraQuestion"); }, 2s);
  EXPECT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), nullptr);

  // The title is changed first, or the wait would pass at once on the "denied" left by the first
  // request.
  script("document.title = 'снова'; " + request);
  ASSERT_TRUE(wait_for_title("denied"));
  EXPECT_EQ(find_named<Gtk::InfoBar>(*control, "TalviraQuestion"), nullptr) << "the answer is kept";
}

}  // namespace
