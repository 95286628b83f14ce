#include "main_window_fixture.h"
#include "ui/image_list.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

using namespace UMainBrowser;

namespace {

Gtk::Image* tab_icon(Gtk::Notebook& pages, int index)
{
  auto* box = dynamic_cast<Gtk::Box*>(pages.get_tab_label(*pages.get_nth_page(index)));
  if (!box)
    return nullptr;
  for (auto* child : box->get_children())
    if (auto* image = dynamic_cast<Gtk::Image*>(child))
      return image;
  return nullptr;
}

bool same_pixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b)
{
  if (!a || !b || a->get_width() != b->get_width() || a->get_height() != b->get_height() ||
      a->get_rowstride() != b->get_rowstride())
    return false;
  return std::equal(a->get_pixels(), a->get_pixels() + a->get_rowstride() * a->get_height(),
                    b->get_pixels());
}

TEST_F(MainWindowTest, StartsWithOneTabLoadingTheHomePage)
{
  EXPECT_EQ(window->get_title(), "Тальвира v1.0");
  ASSERT_EQ(TabsCreated, 1);
  EXPECT_EQ(window->PageControl1->get_n_pages(), 1);
  EXPECT_EQ(active(), 0);
  EXPECT_EQ(window->tab_caption(0), "Новая вкладка");
  EXPECT_EQ(TabSheets[0]->get_name(), "TabSheet1");
  EXPECT_EQ(WebBrowsers[0]->get_name(), "WebBrowser11");
  EXPECT_EQ(window->PageControl1->get_nth_page(0), TabSheets[0]);

  Gtk::Image* icon = tab_icon(*window->PageControl1, 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(same_pixels(icon->get_pixbuf(), image_list::icon(window->ImageListMain, 18, 16, 16)));

  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), "talvira:start");
  EXPECT_TRUE(pump_until([&] { return browser(0).LocationURL() == "talvira:start"; }));
  EXPECT_EQ(window->status_text(), "");
  EXPECT_EQ(window->progress_position(), 0);
}

TEST_F(MainWindowTest, HiddenItemsStayHiddenEvenWhenEverythingIsShown)
{
  window->show_all();
  pump_for(50ms);
  EXPECT_FALSE(window->MDelList->get_visible());
  EXPECT_FALSE(window->N5->get_visible());
  EXPECT_TRUE(window->MNewList->get_visible());
  EXPECT_TRUE(window->MNOpenWin->get_active());
}

// Nothing opens the font dialog; it is made from the definition when asked for.
TEST_F(MainWindowTest, TheFontDialogIsPresetAndMadeOnlyWhenAskedFor)
{
  window->show_all();
  pump_for(50ms);
  EXPECT_FALSE(window->FontDialogMain.built());

  Gtk::FontChooserDialog& fonts = *window->FontDialogMain;
  // The face that draws "Times New Roman" here, when not that family itself.
  const Pango::FontDescription preset = fonts.get_font_desc();
  const std::string family = preset.get_family();
  EXPECT_TRUE(family == "Times New Roman" || family == "Liberation Serif") << family;
  EXPECT_EQ(preset.get_size(), 13 * PANGO_SCALE);
  EXPECT_TRUE(preset.get_size_is_absolute());
  EXPECT_NE(fonts.get_preview_text().raw().find("ещё"), std::string::npos) << "a Cyrillic sample";
  EXPECT_EQ(fonts.get_transient_for(), window.get());
  EXPECT_TRUE(fonts.get_modal());
  EXPECT_FALSE(fonts.get_visible());
  EXPECT_EQ(&*window->FontDialogMain, &fonts) << "made once";
}

TEST_F(MainWindowTest, IsSizedFromTheScreenAndCentredOnTheWorkArea)
{
  // The tests' X server is 1920×1080 with no panels.
  ASSERT_TRUE(pump_until([&] {
    int w = 0, h = 0;
    window->get_size(w, h);
    return w == 1343 && h == 864;
  }));
  int x = 0, y = 0;
  ASSERT_TRUE(pump_until([&] {
    window->get_position(x, y);
    return x == 288 && y == 108;
  })) << "placed at " << x << "," << y;
}

TEST_F(MainWindowTest, NewTabAddsBlankActiveTabsUpToTwelveThenSaysSo)
{
  for (int n = 2; n <= MaxTabs; ++n) {
    window->MNewListClick();
    ASSERT_EQ(TabsCreated, n);
    EXPECT_EQ(active(), n - 1);
    EXPECT_EQ(window->tab_caption(n - 1), "Новая вкладка");
    EXPECT_EQ(TabSheets[n - 1]->get_name(), "TabSheet" + std::to_string(n));
    EXPECT_EQ(WebBrowsers[n - 1]->get_name(), "WebBrowser" + std::to_string(n) + "1");
  }
  pump_for(300ms);
  for (int i = 1; i < MaxTabs; ++i)
    EXPECT_EQ(browser(i).LocationURL(), "") << "tab " << i + 1 << " is not blank";

  window->PageControl1->set_current_page(4);
  DialogAnswerer answerer;
  window->MNewListClick();
  ASSERT_EQ(answerer.answered().size(), 1u);
  const AnsweredDialog& box = answerer.answered()[0];
  EXPECT_EQ(box.text, " Открыто максимальное кол.вкладок!\n Используйте созданные вкладки!");
  EXPECT_EQ(box.title, "Тальвира");
  EXPECT_TRUE(box.modal);
  EXPECT_EQ(box.buttons, std::vector<std::string>{"ОК"});
  EXPECT_EQ(TabsCreated, MaxTabs);
  EXPECT_EQ(window->PageControl1->get_n_pages(), MaxTabs);
  EXPECT_EQ(active(), 4);
}

TEST_F(MainWindowTest, TheQuillButtonIsTheNewTabCommandToo)
{
  window->SpeedButton1->clicked();
  EXPECT_EQ(TabsCreated, 2);
  window->MNewList->activate();
  EXPECT_EQ(TabsCreated, 3);
}

TEST_F(MainWindowTest, NavigationCommandsActOnTheActiveTabOnly)
{
  server.add_page("/a", html_page("A"));
  server.add_page("/b", html_page("B"));
  window->MNewListClick();
  window->MNewListClick();
  for (int tab : {1, 2}) {
    load_in(tab, server.url("/a"));
    load_in(tab, server.url("/b"));
  }
  window->PageControl1->set_current_page(2);
  wait_for_load(2, [&](BrowserControl&) { click(window->TBBack); });
  EXPECT_EQ(browser(2).LocationURL(), server.url("/a"));
  EXPECT_EQ(browser(1).LocationURL(), server.url("/b"));

  wait_for_load(2, [&](BrowserControl&) { window->MForward->activate(); });
  EXPECT_EQ(browser(2).LocationURL(), server.url("/b"));

  const int hits = server.hits("/b");
  window->PageControl1->set_current_page(1);
  window->MRenewClick();
  ASSERT_TRUE(pump_until([&] { return server.hits("/b") == hits + 1; }));
  pump_for(300ms);
  EXPECT_EQ(server.hits("/b"), hits + 1) << "only the active tab reloads";
  EXPECT_EQ(window->ComboBoxAdres->get_entry_text(), server.url("/b"));
}

TEST_F(MainWindowTest, StopActsOnTheActiveTab)
{
  server.hold("/slow");
  bool stopped = false;
  browser(0).signal_progress_change().connect([&](BrowserControl&, int p, int max) {
    stopped = stopped || p >= max;
  });
  pump_until([&] { return browser(0).LocationURL() == "talvira:start"; });
  pump_for(300ms);
  stopped = false;
  browser(0).Navigate(server.url("/slow"));
  ASSERT_TRUE(pump_until([&] { return server.held_count() > 0; }));
  click(window->TBStop);
  EXPECT_TRUE(pump_until([&] { return stopped; }));
  server.release_held();
}

TEST_F(MainWindowTest, ExitClosesTheMainWindow)
{
  window->MExid->activate();
  EXPECT_TRUE(pump_until([&] { return !window->get_visible(); }));
}

}  // namespace
