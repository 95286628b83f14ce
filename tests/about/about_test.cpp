/*
 * Tests the About window on a running X display: how it is made and centred, how it holds back the
 * main window, how its link is followed, and how it looks in light and dark themes. The fixture
 * makes it beside a main window and swaps its launcher for one that records addresses. The menu
 * command blocks while the window is up, so show_about runs a test's checks from a timer inside
 * that command. The looks are checked with a plain show and hide instead, and the centring formula
 * is tested by itself without a window.
 */
#include "about/tfoprigramme.h"
#include "main_window/main_window_fixture.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <giomm/error.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtk/gtk.h>
#include <gtkmm/settings.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace UMainBrowser;

namespace {

// Clicks the middle of `widget` with the X server's own pointer, as a user does.
void real_click(Gtk::Widget& widget)
{
  // The pointer is moved in screen coordinates: the toplevel's origin, plus the widget's offset
  // inside it, plus half the widget's size.
  Gtk::Widget* top = widget.get_toplevel();
  int origin_x = 0, origin_y = 0, x = 0, y = 0;
  top->get_window()->get_origin(origin_x, origin_y);
  widget.translate_coordinates(*top, 0, 0, x, y);
  x += origin_x + widget.get_allocated_width() / 2;
  y += origin_y + widget.get_allocated_height() / 2;
  int status = -1;
  // This waits for xdotool to finish, but the click it made is handled only when the main loop
  // next runs, so callers pump events before they look for its effect.
  Glib::spawn_sync("", std::vector<std::string>{"xdotool", "mousemove", std::to_string(x),
                                                std::to_string(y), "click", "1"},
                   Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
  // A failure here returns from this helper alone; the calling test goes on.
  ASSERT_EQ(status, 0) << "xdotool failed";
}

Point position_of(Gtk::Window& window)
{
  Point p;
  window.get_position(p.x, p.y);
  return p;
}

// A main window with the About window made for it, as at start-up. The
// link's addresses are collected instead of starting a browser.
class AboutWindowTest : public MainWindowTest {
protected:
  void SetUp() override
  {
    MainWindowTest::SetUp();
    // The base set-up has to come first, because the About window is made for its main window.
    about = TFOPrigramme::create(*window);
    about->launch_uri = [this](const Glib::ustring& uri) { launched.push_back(uri); };
    // Real clicks and moves need a main window that is on the screen.
    ASSERT_TRUE(pump_until([&] { return window->get_mapped(); }));
  }

  void TearDown() override
  {
    // Taken down in the reverse order of SetUp, so the dialog goes before the window it is
    // transient for.
    about.reset();
    MainWindowTest::TearDown();
  }

  // Chooses "О программе", runs `while_shown` once the About window is up,
  // then closes it by its close box. The command returns only after that.
  void show_about(const std::function<void()>& while_shown)
  {
    bool ran = false, returned = false;
    // Set up before the command is activated, since activate does not return while the window is
    // shown. Until the window is mapped the timer keeps asking every 10 ms; then it runs the
    // checks once and ends.
    sigc::connection poll = Glib::signal_timeout().connect([&] {
      if (!about->get_mapped())
        return true;
      ran = true;
      // The checks may pump events themselves: GLib does not dispatch a source again while its
      // callback is running, so they are not started twice.
      while_shown();
      EXPECT_FALSE(returned) << "the command returned while the window was shown";
      about->close();
      return false;
    }, 10);
    // Ends a showing that never ends by itself, so a fault fails the test
    // instead of hanging it.
    sigc::connection guard = Glib::signal_timeout().connect([&] {
      about->hide();
      return false;
    }, 30000);
    window->MOProgramme->activate();
    returned = true;
    // Both timers hold references to this call's locals and must be gone before it returns. That
    // is why they are disconnected ahead of the assertion below, which can leave early.
    poll.disconnect();
    guard.disconnect();
    ASSERT_TRUE(ran) << "the About window was never shown";
    EXPECT_FALSE(about->get_visible());
  }

  std::unique_ptr<TFOPrigramme> about;
  std::vector<Glib::ustring> launched;
};

TEST_F(AboutWindowTest, IsMadeHiddenAsAFixedDialogOfTheMainWindow)
{
  EXPECT_EQ(FOPrigramme, about.get());
  EXPECT_FALSE(about->get_visible());
  EXPECT_EQ(about->get_title(), "О Программе");
  EXPECT_EQ(about->get_transient_for(), window.get());
  EXPECT_TRUE(about->get_modal());
  EXPECT_FALSE(about->get_resizable());
  EXPECT_EQ(about->get_type_hint(), Gdk::WINDOW_TYPE_HINT_DIALOG);
  EXPECT_TRUE(about->get_skip_taskbar_hint());
  int width = 0, height = 0;
  about->get_size(width, height);
  EXPECT_EQ(width, 394);
  EXPECT_EQ(height, 400);
}

// The tests' X server is 1920×1080 with no panels: the main window is
// 1343×864, the About window 394×400.
TEST_F(AboutWindowTest, EachShowingCentresItOverTheMainWindowWhereItIsNow)
{
  int width = 0, height = 0;
  window->get_size(width, height);
  // The expected corners below are worked out from this size, so with another one the rest would
  // mean nothing.
  ASSERT_EQ(width, 1343);
  ASSERT_EQ(height, 864);
  // For the first pair, 100 + (1343 - 394) / 2 = 574 and 50 + (864 - 400) / 2 = 282. In the last,
  // -600 + 474 = -126 and -300 + 232 = -68 are both raised to 0.
  const struct { Point main, about; } placements[] = {
    {{100, 50}, {574, 282}},
    {{700, 400}, {1174, 632}},
    {{-600, -300}, {0, 0}},  // raised to the screen's edges
  };
  for (const auto& p : placements) {
    window->move(p.main.x, p.main.y);
    // A move is a request that takes effect later. The command must not run before the main window
    // reports its new place, or the About window would be centred over the old one.
    ASSERT_TRUE(pump_until([&] {
      const Point at = position_of(*window);
      return at.x == p.main.x && at.y == p.main.y;
    })) << "the main window did not move to " << p.main.x << "," << p.main.y;
    show_about([&] {
      Point at;
      EXPECT_TRUE(pump_until([&] {
        at = position_of(*about);
        return at.x == p.about.x && at.y == p.about.y;
      })) << "shown at " << at.x << "," << at.y << " over the main window at " << p.main.x
          << "," << p.main.y;
    });
  }
}

TEST_F(AboutWindowTest, WhileShownTheMainWindowTakesNoInput)
{
  show_about([&] {
    EXPECT_TRUE(about->get_modal());
    EXPECT_EQ(about->get_transient_for(), window.get());
    // The toolkit's grab is what keeps input from the main window's widgets.
    EXPECT_EQ(gtk_grab_get_current(), GTK_WIDGET(about->gobj()));
    real_click(*window->SpeedButton1);
    // Events come in order: once the link's click is seen, the new-tab
    // click before it has been dealt with too.
    real_click(*about->Text_WWW);
    EXPECT_TRUE(pump_until([&] { return !launched.empty(); }));
    EXPECT_EQ(TabsCreated, 1);
  });
  // Counted again after closing, in case the click was held back and delivered late.
  EXPECT_EQ(TabsCreated, 1);

  // The same click once the window is closed does make a tab.
  real_click(*window->SpeedButton1);
  // This also shows that the click really lands on the button, so the unchanged count above is not
  // due to a miss.
  EXPECT_TRUE(pump_until([&] { return TabsCreated == 2; }));
}

TEST_F(AboutWindowTest, TheLinkHandsItsAddressToTheDesktopAndTheWindowStays)
{
  // The start page has to be in place first, or the comparison of addresses at the end could catch
  // it still loading.
  ASSERT_TRUE(pump_until([&] { return browser(0).LocationURL() == "talvira:start"; }));
  show_about([&] {
    real_click(*about->Text_WWW);
    ASSERT_TRUE(pump_until([&] { return !launched.empty(); }));
    EXPECT_EQ(launched, std::vector<Glib::ustring>{"http://vornix.example"});
    // Leaves time for a second launch or a navigation in the tab to show itself before the checks
    // that neither happened.
    pump_for(100ms);
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(about->get_visible());
    EXPECT_EQ(TabsCreated, 1);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(browser(0).LocationURL(), "talvira:start");
  });
}

TEST_F(AboutWindowTest, AFailedLaunchIsShownInTheErrorBoxAndTheWindowStays)
{
  // Replaces the fixture's recording launcher with one that fails as the desktop does when no
  // program handles the address.
  about->launch_uri = [](const Glib::ustring&) {
    throw Gio::Error(Gio::Error::NOT_SUPPORTED, "Нет приложения для адреса");
  };
  DialogAnswerer answerer;
  show_about([&] {
    real_click(*about->Text_WWW);
    // The box comes up while the About window's command is still running, so its answer is awaited
    // by pumping inside that command.
    ASSERT_TRUE(pump_until([&] { return !answerer.answered().empty(); }));
    EXPECT_EQ(answerer.answered()[0].text, "Нет приложения для адреса");
    EXPECT_TRUE(answerer.answered()[0].error_icon);
    EXPECT_TRUE(about->get_visible());
  });
}

// The real launcher, with a stand-in default browser that writes down the
// address it was given.
TEST_F(AboutWindowTest, TheRealLauncherStartsTheDefaultHandlerForWebAddresses)
{
  const std::string apps = Glib::build_filename(Glib::get_user_data_dir(), "applications");
  const std::string script = Glib::build_filename(Glib::get_user_data_dir(), "record-uri");
  const std::string record = Glib::build_filename(Glib::get_user_data_dir(), "opened.txt");
  g_mkdir_with_parents(apps.c_str(), 0700);
  g_mkdir_with_parents(Glib::get_user_config_dir().c_str(), 0700);
  // The script writes to a side file and then renames it, so once opened.txt exists it holds the
  // whole address. Without that the test could read it half written.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record << ".part\"\nmv \""
                        << record << ".part\" \"" << record << "\"\n";
  chmod(script.c_str(), 0700);
  // The entry declares the script as a handler of http addresses, and %u passes it the address.
  std::ofstream(Glib::build_filename(apps, "stand-in-browser.desktop"))
      << "[Desktop Entry]\nType=Application\nName=Stand-in\nNoDisplay=true\n"
      << "Exec=" << script << " %u\nMimeType=x-scheme-handler/http;\n";
  // Makes that entry the default for http, so it is chosen ahead of other handlers.
  std::ofstream(Glib::build_filename(Glib::get_user_config_dir(), "mimeapps.list"))
      << "[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n";

  // Puts the real launcher back in place of the one SetUp installed.
  about->launch_uri = &launch_in_default_browser;
  show_about([&] {
    real_click(*about->Text_WWW);
    ASSERT_TRUE(pump_until([&] { return Glib::file_test(record, Glib::FILE_TEST_EXISTS); }))
        << "the default handler never ran";
    EXPECT_EQ(Glib::file_get_contents(record), "http://vornix.example");
    EXPECT_TRUE(about->get_visible());
  });
}

// The main window's fonts apply to every window; these are the About
// window's own.
struct AboutFont {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A function and not a pointer, because the parameters are made before there is a window to take
  // a widget from.
  std::function<Gtk::Widget*(TFOPrigramme&)> widget;
  const char* family;
  int pixels;
  bool bold, italic;
};

// GoogleTest finds this by the argument's type and prints the name instead of the object's raw
// bytes.
void PrintTo(const AboutFont& f, std::ostream* os)
{
  *os << f.name;
}

class AboutWindowFonts : public AboutWindowTest, public testing::WithParamInterface<AboutFont> {};

TEST_P(AboutWindowFonts, AreItsOwnNotTheMainWindows)
{
  const AboutFont& f = GetParam();
  Gtk::Widget* widget = f.widget(*about);
  about->show();
  ASSERT_TRUE(pump_until([&] { return about->get_mapped(); }));
  PangoFontDescription* font = nullptr;
  // A text view's text takes its font from the view's default attributes, the other widgets' from
  // their style context. Either branch leaves a description that we own, freed once at the end.
  if (auto* memo = dynamic_cast<Gtk::TextView*>(widget)) {
    GtkTextAttributes* attributes = gtk_text_view_get_default_attributes(memo->gobj());
    // The font belongs to the attributes, which are released on the next line, so it is copied
    // first.
    font = pango_font_description_copy(attributes->font);
    gtk_text_attributes_unref(attributes);
  } else {
    gtk_style_context_get(widget->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "font", &font,
                          nullptr);
  }
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(pango_font_description_get_family(font), f.family);
  // The toolkit turns CSS pixels into points at the screen's 96 dpi.
  EXPECT_NEAR(pango_font_description_get_size(font) / double(PANGO_SCALE) * 96 / 72, f.pixels, 0.01);
  // Weights heavier than bold count as bold too.
  EXPECT_EQ(pango_font_description_get_weight(font) >= PANGO_WEIGHT_BOLD, f.bold);
  EXPECT_EQ(pango_font_description_get_style(font) == PANGO_STYLE_ITALIC, f.italic);
  pango_font_description_free(font);
  about->hide();
}

// The last argument names each case after its widget, as in
// Widgets/AboutWindowFonts.AreItsOwnNotTheMainWindows/Link.
INSTANTIATE_TEST_SUITE_P(
    Widgets, AboutWindowFonts,
    testing::Values(
        AboutFont{"Name", [](TFOPrigramme& a) { return a.Text_NameProg; }, "Times New Roman", 19, true, false},
        AboutFont{"Memo", [](TFOPrigramme& a) { return a.MemoInfo; }, "Times New Roman", 13, false, false},
        AboutFont{"Link", [](TFOPrigramme& a) { return a.Text_WWW; }, "Comic Sans MS,sans-serif", 16, true, false},
        AboutFont{"Programmer", [](TFOPrigramme& a) { return a.StaticText1; }, "Times New Roman", 16, false, false},
        AboutFont{"Author", [](TFOPrigramme& a) { return a.StaticText2; }, "Times New Roman", 16, true, true},
        AboutFont{"Written", [](TFOPrigramme& a) { return a.StaticText3; }, "Times New Roman", 16, true, true}),
    [](const testing::TestParamInfo<AboutFont>& info) { return std::string(info.param.name); });

TEST_F(AboutWindowTest, TheLinkLooksLikeOne)
{
  about->show();
  ASSERT_TRUE(pump_until([&] { return about->get_mapped(); }));
  GdkRGBA colour;
  gtk_style_context_get_color(about->Text_WWW->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL,
                              &colour);
  EXPECT_EQ(colour.red, 0.0);
  EXPECT_EQ(colour.green, 0.0);
  EXPECT_EQ(colour.blue, 1.0);
  bool underlined = false;
  PangoAttrList* attributes = pango_layout_get_attributes(about->Text_WWW->get_layout()->gobj());
  // A layout without attributes gives null, which leaves the link counted as not underlined. The
  // iterator starts at the beginning of the text, and that first range is the one examined.
  PangoAttrIterator* it = attributes ? pango_attr_list_get_iterator(attributes) : nullptr;
  if (it) {
    auto* underline = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE));
    underlined = underline && underline->value != PANGO_UNDERLINE_NONE;
    pango_attr_iterator_destroy(it);
  }
  EXPECT_TRUE(underlined);
  // The hand is looked for on the window of the label's parent, the same widget that takes the
  // focus and the keys in the next test.
  GdkCursor* cursor = gdk_window_get_cursor(about->Text_WWW->get_parent()->get_window()->gobj());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_HAND2);
  about->hide();
}

// Reached with Tab, as every other control; followed with Enter or Space.
TEST_F(AboutWindowTest, TheLinkIsReachedWithTabAndFollowedWithEnterOrSpace)
{
  Gtk::Widget* link = about->Text_WWW->get_parent();
  AtkObject* accessible = gtk_widget_get_accessible(link->gobj());
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_LINK);
  EXPECT_STREQ(atk_object_get_name(accessible), "vornix.example");
  show_about([&] {
    // Bounded at ten presses, so a link that Tab cannot reach fails the assertion below instead of
    // looping for ever.
    for (int i = 0; i < 10 && about->get_focus() != link; ++i)
      press_key(*about, GDK_KEY_Tab);
    ASSERT_EQ(about->get_focus(), link) << "Tab never reached the link";
    press_key(*about, GDK_KEY_Return);
    press_key(*about, GDK_KEY_space);
    EXPECT_EQ(launched, (std::vector<Glib::ustring>{"http://vornix.example", "http://vornix.example"}));
    // Other keys are not the link's.
    press_key(*about, GDK_KEY_a);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(about->get_visible());
  });
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white: the sRGB channels are
// made linear and then weighted. Pure blue comes to 0.0722.
double luminance(const GdkRGBA& c)
{
  const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(const GdkRGBA& a, const GdkRGBA& b)
{
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

GdkRGBA background_of(Gtk::Widget& widget)
{
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(widget.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "background-color", &colour,
                        nullptr);
  // The style context hands out an allocated colour, so its value is copied before it is freed.
  const GdkRGBA copy = *colour;
  gdk_rgba_free(colour);
  return copy;
}

// On a dark theme the link reads as well as text should (4.5:1) and the logo
// has a light plate under it; back on the light theme, both are as designed.
TEST_F(AboutWindowTest, OnADarkThemeTheLinkAndTheLogoStandOut)
{
  const auto link_colour = [&] {
    GdkRGBA colour;
    gtk_style_context_get_color(about->Text_WWW->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, &colour);
    return colour;
  };
  const auto blue = [&] {
    const GdkRGBA colour = link_colour(), want{0, 0, 1, 1};
    return gdk_rgba_equal(&colour, &want);
  };
  auto settings = Gtk::Settings::get_default();
  // Puts the light theme back when the test ends, even through a failed assertion. The settings
  // are shared by the whole process, so later tests would otherwise run dark.
  struct Light {
    Glib::RefPtr<Gtk::Settings> settings;
    ~Light() { settings->property_gtk_application_prefer_dark_theme() = false; }
  } light{settings};
  settings->property_gtk_application_prefer_dark_theme() = true;
  about->show();
  ASSERT_TRUE(pump_until([&] { return about->get_mapped(); }));
  // From here on this colour hides the fixture's main window of the same name.
  const GdkRGBA window = background_of(*about);
  EXPECT_LT(luminance(window), 0.1) << "not the dark theme";
  // The new style may arrive some time after the setting changes, so the colour is read again
  // until it is no longer the plain blue.
  EXPECT_TRUE(pump_until([&] { return !blue(); }));
  const GdkRGBA link = link_colour();
  EXPECT_GE(contrast(link, window), 4.5);
  EXPECT_GT(link.blue, link.red) << "still a blue link";
  const GdkRGBA plate = background_of(*about->ImageLOGO);
  // The plate must be opaque, or the dark background would show through behind the logo.
  EXPECT_EQ(plate.alpha, 1.0);
  EXPECT_GT(luminance(plate), 0.8);

  settings->property_gtk_application_prefer_dark_theme() = false;
  EXPECT_TRUE(pump_until(blue));
  // Fully transparent again: the plate is there for the dark theme alone.
  EXPECT_EQ(background_of(*about->ImageLOGO).alpha, 0.0);
  about->hide();
}

// One case of the centring formula: the owner's rectangle, the work area, and the top-left corner
// expected for a 394×400 window.
struct Placement {
  const char* name;
  Rect owner;
  Rect work_area;
  Point expected;
};

void PrintTo(const Placement& p, std::ostream* os)
{
  *os << p.name;
}

// Pure arithmetic, so it does without the fixture and its main window.
class CentredOver : public testing::TestWithParam<Placement> {};

TEST_P(CentredOver, CentresWithIntegerDivisionRaisedToTheWorkArea)
{
  const Placement& c = GetParam();
  const Point p = centred_over(c.owner, 394, 400, c.work_area);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
}

// The SmallerOwner case tells truncation from rounding down, which would give 453 and 200 instead
// of 454 and 201. In RaisedToThePanels the formula gives 10 + 3 = 13 and 5 + 0 = 5, both short of
// the panels' edges at 64 and 27.
INSTANTIATE_TEST_SUITE_P(
    Placements, CentredOver,
    testing::Values(
        // (1343 - 394) / 2 = 474.5, (864 - 400) / 2 = 232
        Placement{"Centred", {288, 108, 1343, 864}, {0, 0, 1920, 1080}, {762, 340}},
        // Narrower than the About window: the quotient truncates toward zero,
        // -93 / 2 = -46, -199 / 2 = -99.
        Placement{"SmallerOwner", {500, 300, 301, 201}, {0, 0, 1920, 1080}, {454, 201}},
        Placement{"RaisedToTheLeftEdge", {-600, 200, 1343, 864}, {0, 0, 1920, 1080}, {0, 432}},
        Placement{"RaisedToTheTopEdge", {100, -300, 1343, 864}, {0, 0, 1920, 1080}, {574, 0}},
        // A panel on the left and one on the top: their edges, not the screen's.
        Placement{"RaisedToThePanels", {10, 5, 400, 400}, {64, 27, 1856, 1053}, {64, 27}},
        // Off the right and the bottom it stays where the formula puts it.
        Placement{"NotLoweredAtTheFarEdges", {1500, 900, 1343, 864}, {0, 0, 1920, 1080}, {1974, 1132}}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
