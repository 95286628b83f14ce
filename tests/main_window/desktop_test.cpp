// The main window and its dialogs on a real desktop: with and without a
// window manager (TALVIRA_TEST_WM), on the screen sizes of the table, at the
// screen's scale, with a dark preference.
#include "about/tfoprigramme.h"
#include "main_window_fixture.h"
#include "support/engine_testing.h"
#include "ui/image_list.h"
#include "ui/message_box.h"
#include "base/owned.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <pango/pangocairo.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/settings.h>
#include <gtkmm/label.h>
#include <gtkmm/toolitem.h>
#include <pangomm/layout.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace UMainBrowser;

namespace {

// A variable that is set but empty counts as no window manager. The tests use this to decide
// whether to wait for a frame and its properties.
bool under_window_manager()
{
  const char* wm = std::getenv("TALVIRA_TEST_WM");
  return wm && *wm;
}

// The frame rectangle as the toolkit itself finds it on the screen.
Rect frame_of(Gtk::Window& window)
{
  // Includes the window manager's decorations when there are any. The window must be realised, as
  // its GDK window is used directly.
  GdkRectangle r{};
  gdk_window_get_frame_extents(window.get_window()->gobj(), &r);
  return {r.x, r.y, r.width, r.height};
}

// Gives texts such as "500×384 at 70,48" for the failure messages.
std::string text_of(const Rect& r)
{
  return std::to_string(r.width) + "×" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

bool same(const Rect& a, const Rect& b)
{
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The part of the window's monitor that panels leave free. Its corner need not be 0,0.
Rect work_area_of(Gtk::Window& window)
{
  auto monitor = window.get_display()->get_monitor_at_window(window.get_window());
  Gdk::Rectangle work;
  monitor->get_workarea(work);
  return {work.get_x(), work.get_y(), work.get_width(), work.get_height()};
}

// A window property of 32-bit items, as the window manager or the toolkit set it.
std::vector<long> property_of(Gtk::Window& window, const char* name, const char* type)
{
  // A property that is absent, of another type or not made of 32-bit items gives an empty list.
  // Callers use this as the sign that it has not been set yet.
  GdkAtom actual;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::vector<long> values;
  if (gdk_property_get(window.get_window()->gobj(), gdk_atom_intern(name, FALSE), gdk_atom_intern(type, FALSE), 0,
                       64, FALSE, &actual, &format, &length, &data)) {
    // GDK allocates the data and leaves it to the caller to free, which `held` does on the way
    // out.
    const std::unique_ptr<guchar, owned::Free> held(data);
    // On X11, 32-bit items are handed over as longs and the length is in bytes. Four frame extents
    // on a 64-bit system are 32 bytes, and 32 / 8 gives 4 values.
    if (format == 32)
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + length / sizeof(long));
  }
  return values;
}

// The window manager's _NET_WM_ALLOWED_ACTIONS; the toolkit hands atoms over as its own.
std::set<std::string> allowed_actions(Gtk::Window& window)
{
  GdkAtom actual;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::set<std::string> names;
  // Asks for type ATOM, for which GDK returns an array of GdkAtom and not of X11 numbers, so
  // property_of cannot be used here.
  if (gdk_property_get(window.get_window()->gobj(), gdk_atom_intern("_NET_WM_ALLOWED_ACTIONS", FALSE),
                       gdk_atom_intern("ATOM", FALSE), 0, 64, FALSE, &actual, &format, &length, &data)) {
    const std::unique_ptr<guchar, owned::Free> held(data);
    const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
    // gdk_atom_name returns a new string, which owned::take turns into a std::string. An empty set
    // means that nothing has been announced yet.
    for (size_t i = 0; i < length / sizeof(GdkAtom); ++i)
      names.insert(owned::take(gdk_atom_name(atoms[i])));
  }
  return names;
}

class DesktopTest : public MainWindowTest {
protected:
  void SetUp() override
  {
    MainWindowTest::SetUp();
    // The helpers use the GDK window and its place on the screen, so the tests start once the
    // window is mapped.
    ASSERT_TRUE(pump_until([&] { return window->get_mapped(); }));
    if (under_window_manager()) {
      // The four values are the frame's left, right, top and bottom widths. Without a window
      // manager the property would not come, so there the wait is left out.
      ASSERT_TRUE(pump_until([&] { return property_of(*window, "_NET_FRAME_EXTENTS", "CARDINAL").size() == 4; }))
          << "the window manager never framed the main window";
    }
  }

  // Moves the main window's frame to `x`,`y` and waits until it is there.
  void move_main_window(int x, int y)
  {
    // This is a request that a window manager carries out later, so the frame is polled until it
    // has arrived. The ASSERT leaves just this method, and the calling test goes on.
    window->move(x, y);
    // Declared outside the poll so that the message can show where the frame was last seen.
    Rect at;
    ASSERT_TRUE(pump_until([&] {
      at = frame_of(*window);
      return at.x == x && at.y == y;
    })) << "the main window did not move to " << x << "," << y << ": " << text_of(at);
  }

  // Waits until the main window's frame is `wanted` and its client area
  // has been given the size that goes with it.
  bool settles_at(const Rect& wanted, Rect& frame)
  {
    // `frame` receives the last rectangle seen, also on failure, for the caller's message.
    return pump_until([&] {
      frame = frame_of(*window);
      const std::vector<long> e = property_of(*window, "_NET_FRAME_EXTENTS", "CARDINAL");
      int width = 0, height = 0;
      window->get_size(width, height);
      // The extents come as left, right, top, bottom, and count as 0 when there is no frame. With
      // {2, 2, 20, 2}, an outer 500×200 needs a client area of 496×178. Checking both matters
      // because the frame can change before the toolkit has taken up its new size.
      const int frame_width = e.size() == 4 ? e[0] + e[1] : 0, frame_height = e.size() == 4 ? e[2] + e[3] : 0;
      return same(frame, wanted) && width + frame_width == wanted.width && height + frame_height == wanted.height;
    });
  }
};

// Width and Height are the outer size, Left and Top the frame's corner.
struct ScreenPlacement {
  // The row is chosen by the exact size of the screen, and `outer` is what the frame should be
  // there.
  int screen_width, screen_height;
  Rect outer;
};

// Heights are 0.8 of the screen's, cut to whole pixels: 1080 gives 864, 768 gives 614. The corner
// halves what is left over: (1366 − 956) / 2 = 205 across and (768 − 614) / 2 = 77 down.
const ScreenPlacement screen_placements[] = {
  {1920, 1080, {288, 108, 1343, 864}},
  {1366, 768, {205, 77, 956, 614}},
  // 640 × 0.7 is below the minimum width: 500 wide, centred.
  {640, 480, {70, 48, 500, 384}},
};

// An unlisted screen is reported as a failure here and gives null, which callers must check before
// they use the row. Running on a new screen size needs a new row.
const ScreenPlacement* placement_for(const Glib::RefPtr<Gdk::Screen>& screen)
{
  for (const auto& p : screen_placements)
    if (p.screen_width == screen->get_width() && p.screen_height == screen->get_height())
      return &p;
  ADD_FAILURE() << "no row for a " << screen->get_width() << "×" << screen->get_height() << " screen";
  return nullptr;
}

// The same outer rectangle is expected with and without a window manager. What differs is the
// client area: smaller than the frame when there is one, equal to it when there is none.
TEST_F(DesktopTest, TheOuterRectangleIsSizedFromTheScreenAndCentred)
{
  const ScreenPlacement* expected = placement_for(window->get_screen());
  ASSERT_NE(expected, nullptr);
  Rect frame;
  EXPECT_TRUE(settles_at(expected->outer, frame))
      << "the window is " << text_of(frame) << ", not " << text_of(expected->outer);
  int width = 0, height = 0;
  window->get_size(width, height);
  if (under_window_manager()) {
    EXPECT_LT(width, expected->outer.width) << "the frame is not part of the width";
    EXPECT_LT(height, expected->outer.height) << "the frame is not part of the height";
  } else {
    EXPECT_EQ(width, expected->outer.width);
    EXPECT_EQ(height, expected->outer.height);
  }
  // The table already fixes the rectangle, and this relates it to the real screen.
  EXPECT_LE(frame.x + frame.width, window->get_screen()->get_width()) << "runs off the right edge";
}

TEST_F(DesktopTest, TheWindowShrinksToFiveHundredByTwoHundredAndNoFurther)
{
  const ScreenPlacement* first = placement_for(window->get_screen());
  ASSERT_NE(first, nullptr);
  Rect frame;
  // The shrinking starts from a settled window, or a late first sizing could undo the resize
  // below.
  ASSERT_TRUE(settles_at(first->outer, frame)) << "first shown " << text_of(frame);
  // Asks for less than the minimum, so the toolkit has to stop at the smallest size allowed.
  window->resize(1, 1);
  // 500×200 is the outer size, so with a frame the client area is smaller still. The corner must
  // stay where it was.
  EXPECT_TRUE(settles_at({first->outer.x, first->outer.y, 500, 200}, frame)) << "smallest " << text_of(frame);
  // The bands gave way: the quick links end inside the window.
  EXPECT_TRUE(pump_until([&] { return window->ToolBar1->get_allocated_width() < frame.width; }))
      << "the quick links are " << window->ToolBar1->get_allocated_width() << " wide";
  // The last link has no room left; the band's overflow menu offers it.
  auto* last = dynamic_cast<Gtk::ToolItem*>(window->SBKontakt->get_parent());
  ASSERT_NE(last, nullptr);
  // A toolbar hides items it has no room for by making them not child-visible, while their own
  // visible flag stays set.
  EXPECT_FALSE(last->get_child_visible()) << "the last quick link still has room";
  // Asks the item for its overflow menu entry as the toolbar does, so the menu need not be opened.
  GtkWidget* entry = gtk_tool_item_retrieve_proxy_menu_item(last->gobj());
  ASSERT_NE(entry, nullptr) << "no overflow menu entry for the last quick link";
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(entry)), "Контакт");
}

// About window

class AboutOnTheDesktop : public DesktopTest {
protected:
  void SetUp() override
  {
    // Waits for the main window to be mapped and framed, which the placement check below builds
    // on.
    DesktopTest::SetUp();
    // Placed and sized first, so nothing moves the main window afterwards.
    const ScreenPlacement* first = placement_for(window->get_screen());
    ASSERT_NE(first, nullptr);
    Rect frame;
    ASSERT_TRUE(settles_at(first->outer, frame)) << "first shown " << text_of(frame);
    // One About window serves the whole test, so showing it again is tested on the same object.
    about = TFOPrigramme::create(*window);
  }

  void TearDown() override
  {
    // Goes before the base TearDown, so the About window is gone while the main window it was
    // created for still exists.
    about.reset();
    DesktopTest::TearDown();
  }

  // Chooses "О программе", runs `while_shown` once the About window is up
  // and framed, then closes it.
  void show_about(const std::function<void()>& while_shown)
  {
    // Activating the menu item does not return until the About window closes, so the checks have
    // to run from timers inside its loop. `ran` tells whether they got their turn.
    bool ran = false;
    sigc::connection poll = Glib::signal_timeout().connect([&] {
      // Mapped is not enough under a window manager: the frame and the allowed actions arrive
      // later, and the checks read both.
      if (!about->get_mapped() ||
          (under_window_manager() && (frame_extents_of_about().empty() || allowed_actions(*about).empty())))
        return true;
      ran = true;
      // May pump the main loop itself. GLib does not dispatch a source again while its callback is
      // running, so the checks are not started a second time.
      while_shown();
      // Closes the window once the checks are done, which lets the menu item's call return.
      about->close();
      return false;
    }, 10);
    // If the window is not ready within 30 seconds, hiding it ends the modal loop. The test then
    // fails on `ran` instead of hanging.
    sigc::connection guard = Glib::signal_timeout().connect([&] {
      about->hide();
      return false;
    }, 30000);
    window->MOProgramme->activate();
    // Both timers refer to locals of this method, so neither may outlive it.
    poll.disconnect();
    guard.disconnect();
    ASSERT_TRUE(ran) << "the About window was never shown";
  }

  std::vector<long> frame_extents_of_about() { return property_of(*about, "_NET_FRAME_EXTENTS", "CARDINAL"); }

  std::unique_ptr<TFOPrigramme> about;
};

// Shows the same window three times with the main window moved in between, so a position
// remembered from an earlier showing would be caught.
TEST_F(AboutOnTheDesktop, EachShowingCentresItsFrameOverTheMainWindowsFrame)
{
  const Point places[] = {{100, 50}, {400, 200}, {150, 120}};
  for (const Point& place : places) {
    move_main_window(place.x, place.y);
    show_about([&] {
      const Rect main = frame_of(*window);
      const Rect work = work_area_of(*window);
      Rect at;
      Point expected;
      // The target is worked out anew in each round because the About frame may still be growing.
      // Over a main frame of 1343×864 at 100,50, a frame of 643×464 belongs at 450,250. The work
      // area's corner is the lower limit, so the title bar stays in reach.
      EXPECT_TRUE(pump_until([&] {
        at = frame_of(*about);
        expected = {std::max(main.x + (main.width - at.width) / 2, work.x),
                    std::max(main.y + (main.height - at.height) / 2, work.y)};
        return at.x == expected.x && at.y == expected.y;
      })) << "shown " << text_of(at) << " over the main window " << text_of(main) << ", not at "
          << expected.x << "," << expected.y;
      if (under_window_manager()) {
        EXPECT_GT(at.height, 400) << "the frame is missing from the About window's height";
      }
    });
  }
}

// What the toolkit told the window manager: _MOTIF_WM_HINTS holds flags,
// functions and decorations.
constexpr long mwm_functions_flag = 1, mwm_decorations_flag = 2;
// Bits of the second item of the hints, the functions a window offers.
constexpr long mwm_func_resize = 2, mwm_func_move = 4, mwm_func_minimize = 8, mwm_func_maximize = 16,
               mwm_func_close = 32;
// Bits of the third item, the decorations. They are tested apart from the functions, as a button
// could be drawn for an action that is not offered.
constexpr long mwm_decor_minimize = 32, mwm_decor_maximize = 64;

// Checks what the toolkit asked for in either setting and what the window manager made of it where
// there is one. The dialog must be realised, and under a window manager its allowed actions must
// have arrived.
void expect_close_box_only(Gtk::Window& dialog, Gtk::Window& owner, const char* what)
{
  SCOPED_TRACE(what);
  EXPECT_EQ(dialog.get_type_hint(), Gdk::WINDOW_TYPE_HINT_DIALOG);
  EXPECT_FALSE(dialog.get_resizable());
  EXPECT_EQ(dialog.get_transient_for(), &owner) << "not kept above its owner";
  // For this property the name and the type are the same atom.
  const std::vector<long> hints = property_of(dialog, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
  // Items 0 to 2 are read below, so a shorter list has to stop the check here.
  ASSERT_GE(hints.size(), 3u) << "no window manager hints";
  // The first item says which of the others count. Without both flags the functions and
  // decorations would be ignored.
  EXPECT_EQ(hints[0] & (mwm_functions_flag | mwm_decorations_flag), mwm_functions_flag | mwm_decorations_flag);
  EXPECT_EQ(hints[1] & (mwm_func_move | mwm_func_close), mwm_func_move | mwm_func_close);
  EXPECT_EQ(hints[1] & (mwm_func_resize | mwm_func_minimize | mwm_func_maximize), 0);
  EXPECT_EQ(hints[2] & (mwm_decor_minimize | mwm_decor_maximize), 0);
  if (under_window_manager()) {
    // Hints are a request, and this is the window manager's answer. Maximising is announced as two
    // actions, one for each direction.
    const auto actions = allowed_actions(dialog);
    EXPECT_TRUE(actions.count("_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE(actions.count("_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(actions.count("_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(actions.count("_NET_WM_ACTION_RESIZE"));
  }
}

// Both windows are handed over while the About window is up, since its properties are read from
// the live window.
TEST_F(AboutOnTheDesktop, HasACloseBoxOnlyAndStaysAboveTheMainWindow)
{
  show_about([&] { expect_close_box_only(*about, *window, "About"); });
}

TEST_F(AboutOnTheDesktop, MessageBoxesHaveACloseBoxOnly)
{
  bool seen = false;
  // show_message does not return until the box is answered, so the box is looked for and checked
  // from a timer running in its loop.
  sigc::connection poll = Glib::signal_timeout().connect([&] {
    for (Gtk::Window* w : visible_windows(window.get()))
      if (auto* box = dynamic_cast<Gtk::MessageDialog*>(w); box && box->get_mapped()) {
        // The window manager names the frame (asked before the window is
        // even mapped) before it has taken the window and said what it
        // allows: both are waited for.
        if (under_window_manager() &&
            (property_of(*box, "_NET_FRAME_EXTENTS", "CARDINAL").empty() || allowed_actions(*box).empty()))
          return true;
        // Set before the checks, so a failed check is not also reported as a box that was not
        // shown.
        seen = true;
        expect_close_box_only(*box, *window, "message box");
        // Ends the box and with it the show_message call below. The timer then stops by returning
        // false.
        box->response(Gtk::RESPONSE_OK);
        return false;
      }
    return true;
  }, 10);
  show_message(window.get(), "Проверка");
  poll.disconnect();
  EXPECT_TRUE(seen) << "the message box was never shown";
}

// A window manager that minimises a dialog all the same takes its owner
// with it; the dialog comes straight back and brings the owner too.
TEST_F(AboutOnTheDesktop, MinimisingTheModalAboutWindowLeavesNoBlankScreen)
{
  if (!under_window_manager())
    GTEST_SKIP() << "only a window manager minimises";
  show_about([&] {
    // Stays true once set. The window comes straight back, and the event that reports this must
    // not wipe out the earlier one.
    bool minimised = false;
    sigc::connection watch = about->signal_window_state_event().connect([&](GdkEventWindowState* e) {
      minimised = minimised || (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
      // Lets the event go on to the other handlers, such as those that bring the window back.
      return false;
    });
    about->iconify();
    ASSERT_TRUE(pump_until([&] { return minimised; })) << "the window manager did not minimise it";
    // Mapped and iconified are checked for both windows, because the owner is minimised together
    // with its dialog.
    EXPECT_TRUE(pump_until([&] {
      const auto state = [](Gtk::Window& w) { return w.get_window()->get_state(); };
      return about->get_mapped() && window->get_mapped() && !(state(*about) & Gdk::WINDOW_STATE_ICONIFIED) &&
             !(state(*window) & Gdk::WINDOW_STATE_ICONIFIED);
    })) << "minimised and never came back";
    // The handler writes to a local of this lambda, while the About window lives on.
    watch.disconnect();
  });
}

// Progress

// A page that arrives in `parts` pieces over a few seconds, its full length
// announced first.
void add_trickling_page(LoopbackServer& server, const std::string& path, int parts)
{
  // The handler sends the headers and title at once and leaves the pieces to a timer. Ten parts
  // 400 ms apart take about four seconds.
  server.add_handler(path, [parts](SoupServerMessage* msg) {
    // 4008 bytes with its tags and newline. Ten of them and the head make up the announced length,
    // which lets a percentage be worked out.
    const std::string piece = "<p>" + std::string(4000, 'x') + "</p>\n";
    const std::string head = "<!DOCTYPE html><title>Медленная</title>\n";
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(headers, "text/html", nullptr);
    // Must match what is sent in the end, or the load would not finish properly.
    soup_message_headers_set_content_length(headers, head.size() + piece.size() * parts);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // The strings are locals of the handler, so libsoup has to take a copy.
    soup_message_body_append(body, SOUP_MEMORY_COPY, head.data(), head.size());
    // The timer's lambda is not mutable, so its counter is kept behind a pointer.
    auto sent = std::make_shared<int>(0);
    // The message stays ours until its last piece is sent.
    const std::shared_ptr<SoupServerMessage> held = owned::ref(msg);
    Glib::signal_timeout().connect([held, body, piece, parts, sent] {
      soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
      // Counted before the comparison, so with 10 parts the tenth call is the last one. It
      // completes the body and stops the timer.
      const bool last = ++*sent == parts;
      if (last)
        soup_message_body_complete(body);
      // libsoup pauses a message that has run out of body, so it has to be woken after each piece.
      soup_server_message_unpause(held.get());
      return !last;
    }, 400);
  });
}

// Checks two things about the bar: that its position moves while a page trickles in, and that it
// is painted over its full height.
TEST_F(DesktopTest, TheProgressBarFillsItsPanelAndMovesDuringASlowLoad)
{
  add_trickling_page(server, "/slow", 10);
  EXPECT_EQ(window->Panel1->get_allocated_height(), 12);
  EXPECT_EQ(window->ProgressBarLoad->get_allocated_height(), 12);

  // A set, so a position seen in many rounds counts once. 0 and 100 are left out because a bar
  // that jumps from empty to full would show them too.
  std::set<int> seen;
  browser(0).Navigate(server.url("/slow"));
  const bool finished = pump_until([&] {
    const int p = window->progress_position();
    if (p > 0 && p < 100)
      seen.insert(p);
    return window->status_text() == " Загрузка завершена!";
  }, 30s);
  ASSERT_TRUE(finished) << "the slow page never finished";
  EXPECT_GE(seen.size(), 3u) << "the bar hardly moved while the page trickled in";

  // Half full: the filled part is drawn over the bar's whole height, not as
  // a line across its middle.
  window->ProgressBarLoad->set_fraction(0.5);
  Gtk::ProgressBar& bar = *window->ProgressBarLoad;
  int x = 0, y = 0;
  // The picture is taken from the main window, so the bar's corner is needed in that window's
  // coordinates.
  bar.translate_coordinates(*window, 0, 0, x, y);
  const int w = bar.get_allocated_width(), h = bar.get_allocated_height();
  int unfilled_row = -1;
  EXPECT_TRUE(pump_until([&] {
    // Taken anew in each round, since the new fraction is painted some time after it is set.
    auto shot = Gdk::Pixbuf::create(window->get_window(), x, y, w, h);
    const auto pixel = [&](int px, int py) {
      // The row stride may be larger than the width times the channels, so rows are stepped by the
      // stride.
      const guint8* p = shot->get_pixels() + py * shot->get_rowstride() + px * shot->get_n_channels();
      return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    unfilled_row = -1;
    // For a bar 12 high these are rows 2 to 9, which leaves out two rows at either edge. At half
    // full, a quarter of the width is filled and three quarters is not, so a row with equal pixels
    // there has not been filled.
    for (int row = 2; row <= h - 3 && unfilled_row < 0; ++row)
      if (pixel(w / 4, row) == pixel(3 * w / 4, row))
        unfilled_row = row;
    return unfilled_row < 0;
  }, 3s)) << "row " << unfilled_row << " of the half-full bar looks the same filled and empty";
}

// Icons

// The image widgets that show the list icons: a menu item's, a navigation
// button's, the quill button's and the first tab's.
std::vector<std::pair<std::string, Gtk::Image*>> icon_widgets(TFMain& w)
{
  // Searches depth first and gives null when there is no image inside, which the calling test
  // checks before it uses the widget.
  const auto first_image = [](Gtk::Widget* top) -> Gtk::Image* {
    std::function<Gtk::Image*(Gtk::Widget*)> find = [&](Gtk::Widget* at) -> Gtk::Image* {
      if (auto* image = dynamic_cast<Gtk::Image*>(at))
        return image;
      if (auto* container = dynamic_cast<Gtk::Container*>(at))
        for (auto* child : container->get_children())
          if (auto* image = find(child))
            return image;
      return nullptr;
    };
    return find(top);
  };
  // Reads the label of page 0, so there must be at least one tab.
  return {{"menu", first_image(w.MExid)},
          {"navigation", first_image(w.TBBack)},
          {"quill", first_image(w.SpeedButton1)},
          {"tab", first_image(w.PageControl1->get_tab_label(*w.PageControl1->get_nth_page(0)))}};
}

// At scale 1 a plain pixbuf is right. At a higher scale the image must be a surface with as many
// more pixels, yet take the same room in the layout.
TEST_F(DesktopTest, IconsAreDrawnForTheScreensScale)
{
  const int scale = window->get_scale_factor();
  for (const auto& [name, image] : icon_widgets(*window)) {
    SCOPED_TRACE(name);
    ASSERT_NE(image, nullptr);
    // Navigation icons are 30 units wide and the other three 16, before scaling.
    const int logical = name == "navigation" ? 30 : 16;
    if (scale == 1) {
      ASSERT_EQ(image->get_storage_type(), Gtk::IMAGE_PIXBUF);
      EXPECT_EQ(image->get_pixbuf()->get_width(), logical);
    } else {
      ASSERT_EQ(image->get_storage_type(), Gtk::IMAGE_SURFACE) << "a bitmap the toolkit would scale up";
      cairo_surface_t* surface = nullptr;
      // Hands over a reference, which is given back at the end of this branch.
      g_object_get(image->gobj(), "surface", &surface, nullptr);
      ASSERT_NE(surface, nullptr);
      double x_scale = 0, y_scale = 0;
      cairo_surface_get_device_scale(surface, &x_scale, &y_scale);
      EXPECT_EQ(x_scale, scale);
      // At scale 2 a 16-unit icon needs 32 pixels. The device scale of 2 then makes it 16 units
      // wide again.
      EXPECT_EQ(cairo_image_surface_get_width(surface), logical * scale);
      int minimum = 0, natural = 0;
      image->get_preferred_width(minimum, natural);
      EXPECT_EQ(natural, logical) << "not drawn at its size in the layout";
      cairo_surface_destroy(surface);
    }
  }
}

TEST_F(DesktopTest, AnIconAtScaleTwoIsDrawnAtTwiceTheSizeNotEnlarged)
{
  // Scale 2 is asked for directly, so this runs the same on a screen of scale 1.
  Gtk::Image* sharp = image_list::image(window->ImageListMain, 18, 16, 16, 2);
  // The image has no parent to destroy it, so the test does.
  std::unique_ptr<Gtk::Image> owned(sharp);
  ASSERT_EQ(sharp->get_storage_type(), Gtk::IMAGE_SURFACE);
  cairo_surface_t* surface = nullptr;
  g_object_get(sharp->gobj(), "surface", &surface, nullptr);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 32);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 32);
  double x_scale = 0, y_scale = 0;
  cairo_surface_get_device_scale(surface, &x_scale, &y_scale);
  EXPECT_EQ(x_scale, 2);
  EXPECT_EQ(y_scale, 2);

  // Not the 16 px picture enlarged: some 2×2 block differs within itself.
  cairo_surface_flush(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The stride is in bytes, so the row offset is added before the cast to 32-bit pixels.
  const auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
  // Doubling each pixel would make all 256 blocks of 2×2 uniform and leave this at 0. An icon
  // drawn at 32 pixels has edges that fall inside blocks.
  int uneven_blocks = 0;
  for (int y = 0; y < 32; y += 2)
    for (int x = 0; x < 32; x += 2)
      uneven_blocks += at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1) || at(x, y) != at(x + 1, y + 1);
  EXPECT_GT(uneven_blocks, 16);
  cairo_surface_destroy(surface);
}

// F11's hint is centred over the screen the window fills, not over the
// window as it was before.
TEST_F(DesktopTest, TheFullScreenHintIsCentredOverTheFullScreenWindow)
{
  // On a bare X server the window never becomes full screen.
  if (!under_window_manager())
    GTEST_SKIP() << "full screen needs a window manager";
  // Small and off to the side, with its centre at 20 + 350 = 370. A hint placed by the old size
  // would miss the middle of the screen by far more than the one pixel allowed below.
  window->resize(700, 500);
  window->move(20, 30);
  pump_for(200ms);
  // Looked up again in each round, because the hint appears some time after the key.
  const auto hint = [&]() -> Gtk::Window* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_window_type() == Gtk::WINDOW_POPUP && w->get_visible())
        if (auto* label = dynamic_cast<Gtk::Label*>(w->get_child());
            label && label->get_text() == "Esc — выход из полноэкранного режима")
          return w;
    return nullptr;
  };
  const int screen_width = window->get_screen()->get_width();
  press_key(*window, GDK_KEY_F11);
  int left = 0, width = 0;
  EXPECT_TRUE(pump_until([&] {
    Gtk::Window* shown = hint();
    // Until the window has taken the screen's width, the hint's position says nothing about where
    // it ends up.
    if (!shown || !shown->get_window() || window->get_width() != screen_width)
      return false;
    int y = 0;
    shown->get_window()->get_origin(left, y);
    width = shown->get_width();
    // One pixel is allowed because both halves are cut to whole numbers.
    return std::abs(left + width / 2 - screen_width / 2) <= 1;
  }, 3s)) << "the hint " << width << " wide at " << left << " over a screen " << screen_width << " wide";
  // The second press leaves full screen, and the test ends once the menu is back.
  press_key(*window, GDK_KEY_F11);
  EXPECT_TRUE(pump_until([&] { return window->MainMenu1->get_visible(); }));
}

// The user's text size

// The desktop's text-scaling factor the test runs under.
double text_factor()
{
  // Unset or empty means 1. g_ascii_strtod reads "1.25" with a dot whatever the locale, where
  // strtod could expect a comma.
  const char* scale = std::getenv("GDK_DPI_SCALE");
  return scale && *scale ? g_ascii_strtod(scale, nullptr) : 1.0;
}

// The size, in pixels on the screen, of the font `widget` is drawn with: the
// toolkit gives it in points, drawn at its text's resolution.
double font_px(Gtk::Widget& widget)
{
  // Takes the style for the widget's present state, as a state may bring another font.
  const Pango::FontDescription font = widget.get_style_context()->get_font(widget.get_state_flags());
  const double size = font.get_size() / double(PANGO_SCALE);
  // An absolute size is in pixels already and must not be multiplied by the resolution.
  if (font.get_size_is_absolute())
    return size;
  const double dpi = pango_cairo_context_get_resolution(widget.get_pango_context()->gobj());
  // 9.75 points at 96 dpi are 9.75 × 96 / 72 = 13 pixels. Rounding to hundredths removes the
  // remainder of the conversion, so that tests can compare exactly.
  return std::round(size * dpi / 72 * 100) / 100;
}

// The first label inside `widget`, or `widget` itself.
Gtk::Widget& text_in(Gtk::Widget& widget)
{
  // Goes depth first, so the label found is the first in child order.
  std::function<Gtk::Widget*(Gtk::Widget*)> find = [&](Gtk::Widget* at) -> Gtk::Widget* {
    if (dynamic_cast<Gtk::Label*>(at))
      return at;
    if (auto* container = dynamic_cast<Gtk::Container*>(at))
      for (auto* child : container->get_children())
        if (Gtk::Widget* label = find(child))
          return label;
    return nullptr;
  };
  Gtk::Widget* label = find(&widget);
  // A widget without a label, such as one that draws its text itself, is measured directly.
  return label ? *label : widget;
}

// 13 px at the default scale, exactly; that times the desktop's factor with
// large text, as the page's text grows.
TEST_F(DesktopTest, TheWindowsTextIsAtTheUsersTextSize)
{
  // With a factor of 1.5 this is 19.5 pixels.
  const double expected = 13 * text_factor();
  const std::vector<std::pair<const char*, Gtk::Widget*>> texts = {
    {"menu", &text_in(*window->N1)},
    {"menu item", &text_in(*window->MExid)},
    {"toolbar", &text_in(*window->TBBack)},
    {"address box", window->ComboBoxAdres->get_entry()},
    {"quick link", &text_in(*window->SBYandex)},
    {"tab", &text_in(*window->PageControl1->get_tab_label(*window->PageControl1->get_nth_page(0)))},
    {"status line", &text_in(*window->StatusBarMain)},
  };
  for (const auto& [name, widget] : texts)
    EXPECT_EQ(font_px(*widget), expected) << name;
  // Drawn at that size: the address box's text is as tall as its font says.
  Pango::Rectangle ink, logical;
  // The style alone does not prove what is painted, so the text's layout is measured too. At 13
  // pixels its height must be at least 13 and below 20.8.
  window->ComboBoxAdres->get_entry()->get_layout()->get_pixel_extents(ink, logical);
  EXPECT_GE(logical.get_height(), expected);
  EXPECT_LT(logical.get_height(), expected * 1.6);
}

// The desktop's text size changed while the program runs (its Xft/DPI
// setting) is taken up at once.
TEST_F(DesktopTest, TheWindowsTextFollowsTheDesktopsTextSizeWhileRunning)
{
  GObject* settings = G_OBJECT(gtk_settings_get_default());
  gint before = 0;
  g_object_get(settings, "gtk-xft-dpi", &before, nullptr);
  // The setting belongs to the whole process, so a destructor puts it back however the test ends.
  struct Restore {
    GObject* settings;
    gint dpi;
    ~Restore() { g_object_set(settings, "gtk-xft-dpi", dpi, nullptr); }
  } restore{settings, before};
  Gtk::Widget& menu = text_in(*window->N1);
  // The setting is in 1024ths of a dot per inch. 120 against the usual 96 is 1.25 times, so 13
  // pixels become 16.25 before the factor is applied.
  g_object_set(settings, "gtk-xft-dpi", 120 * 1024, nullptr);
  // Drawn to the hundredth of a pixel.
  EXPECT_TRUE(pump_until([&] { return std::abs(font_px(menu) - 13 * 1.25 * text_factor()) < 0.01; })) << font_px(menu);
}

TEST_F(AboutOnTheDesktop, ItsTextIsAtTheUsersTextSize)
{
  show_about([&] {
    // The sizes in the table are for a factor of 1, and each is multiplied by the real one.
    const double f = text_factor();
    const std::vector<std::tuple<const char*, Gtk::Widget*, double>> texts = {
      {"name", about->Text_NameProg, 19}, {"link", about->Text_WWW, 16},
      {"caption", about->StaticText1, 16}, {"notes", about->MemoInfo, 13},
    };
    for (const auto& [name, widget, px] : texts)
      EXPECT_EQ(font_px(*widget), px * f) << name;
  });
}

// Dark preference

struct ColourScheme {
  const char* name;
  bool prefer_dark;
};

// GoogleTest finds this by the type of its argument and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ColourScheme& c, std::ostream* os)
{
  *os << c.name;
}

// The page's computed background, as its own script reads it.
double background_lightness(WebKitWebView* view, const std::string& element)
{
  // `element` is pasted in after "document.", so it has to be a property such as body or
  // documentElement.
  const std::string colour = browser_testing::run_script(
      view, "getComputedStyle(document." + element + ").backgroundColor");
  // Colours come as rgb(...) or rgba(...), and the alpha is not taken into account. A text in
  // neither form is reported as a failure.
  int r = -1, g = -1, b = -1;
  if (std::sscanf(colour.c_str(), "rgb(%d, %d, %d", &r, &g, &b) != 3 &&
      std::sscanf(colour.c_str(), "rgba(%d, %d, %d", &r, &g, &b) != 3)
    ADD_FAILURE() << "background " << colour;
  // Runs from 0 for black to 1 for white, with green weighing most. rgb(32, 32, 32) gives about
  // 0.125, well under the 0.3 that the test takes as dark.
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

class OwnPagesColourScheme : public MainWindowTest, public testing::WithParamInterface<ColourScheme> {
protected:
  void SetUp() override
  {
    // Set before the base SetUp, so the window and its first page start out with the preference.
    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = GetParam().prefer_dark;
    MainWindowTest::SetUp();
  }
  void TearDown() override
  {
    MainWindowTest::TearDown();
    // The settings object is shared by the whole process, so the preference is put back for the
    // tests that follow.
    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
  }
};

// Follows the preference from the theme to the engine's media query and on to the colours of the
// start page and the load-error page.
TEST_P(OwnPagesColourScheme, FollowTheThemesPreference)
{
  const bool dark = GetParam().prefer_dark;
  WebKitWebView* view = browser_testing::view_of(browser(0));
  ASSERT_TRUE(pump_until([&] { return browser(0).LocationURL() == "talvira:start"; }));
  // The address can be in place before the page is, and the colours are of use only after loading.
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(browser_testing::run_script(view, "matchMedia('(prefers-color-scheme: dark)').matches"),
            dark ? "true" : "false")
      << "the engine was not told the theme's preference";
  const double start = background_lightness(view, "documentElement");
  // Compares two truths, so a light page under the dark preference fails just as a dark one under
  // the light preference does.
  EXPECT_EQ(start < 0.3, dark) << "start page lightness " << start;

  // Nothing listens on port 9 of the loopback: the load-error page.
  wait_for_load(0, [](BrowserControl& b) { b.Navigate("http://127.0.0.1:9/"); });
  // The retry button marks the error page, so its colours are not read from the page before it.
  ASSERT_TRUE(pump_until([&] {
    return browser_testing::run_script(view, "document.getElementById('retry') !== null") == "true";
  })) << "no load-error page";
  const double error = background_lightness(view, "body");
  EXPECT_EQ(error < 0.3, dark) << "load-error page lightness " << error;
}

INSTANTIATE_TEST_SUITE_P(Themes, OwnPagesColourScheme,
                         testing::Values(ColourScheme{"Light", false}, ColourScheme{"Dark", true}),
                         [](const testing::TestParamInfo<ColourScheme>& info) {
                           // Becomes part of the test's name, which GoogleTest limits to letters,
                           // digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
