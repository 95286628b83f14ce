#include "history_bench.h"

#include "bench_support.h"

#include "main_window/tfmain.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <type_traits>
#include <utility>

namespace history_bench {
namespace {

// The history lives in the address box once the box keeps one; until then
// there is nothing to measure.
template <class Box, class = void>
struct keeps_history : std::false_type {};
template <class Box>
struct keeps_history<Box, std::void_t<decltype(std::declval<Box&>().prepend_and_select(Glib::ustring())),
                                      decltype(std::declval<Box&>().entry_count())>> : std::true_type {};

// Every entry is an address of the loopback server, so that Enter on one
// loads quickly and stays on this machine.
std::string origin;

std::string address(int i)
{
  char text[32];
  std::snprintf(text, sizeof text, "/h/%06d/page", i);
  return origin + text;
}

// A keystroke as the window gets it from the display: through the toplevel
// to its focus widget.
void press(GtkWidget* toplevel, guint keyval)
{
  GdkDisplay* display = gdk_display_get_default();
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
      event->key.hardware_keycode = keys[0].keycode;
      event->key.group = keys[0].group;
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void type_into(GtkEntry* entry, const std::string& text)
{
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  gtk_entry_set_text(entry, text.c_str());
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  // Whatever the text change set going (completion's own timer) runs out here.
  bench::busy_while_running(300);
}

constexpr double fill_limit_ms = 60000;

std::string ms(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

template <class Box>
std::string measure(TFMain& window, Box& box, const std::string& load_address)
{
  if constexpr (!keeps_history<Box>::value) {
    return "history unavailable";
  } else {
    // Filled the way Enter fills it; a history that grows too slowly to
    // reach the full count in fill_limit is measured where it got to.
    const auto fill_start = bench::Clock::now();
    double last_thousand = 0;
    int filled = 0;
    while (filled < entries && bench::ms_since(fill_start) < fill_limit_ms) {
      const auto step = bench::Clock::now();
      for (int i = 0; i < 1000; ++i)
        box.prepend_and_select(address(filled++));
      last_thousand = bench::ms_since(step);
    }
    const double fill = bench::ms_since(fill_start);
    bench::busy_while_running(500);

    GtkWidget* toplevel = GTK_WIDGET(window.gobj());
    GtkEntry* entry = box.get_entry()->gobj();
    std::string line = "history entries=" + std::to_string(box.entry_count()) + " fill_ms=" + ms(fill) +
                       " fill_last_1000_ms=" + ms(last_thousand);

    // Enter: the address goes into the history (or is found there) and loads.
    // The first Enter of a run also pays for the toolkit's first key
    // binding lookups and lazy symbol binding; it is not counted.
    const struct { const char* name; std::string text; } enters[] = {
      {"warm_up", load_address + "?history=warm"},
      {"enter_new", load_address + "?history=new"},
      {"enter_existing", address(filled / 2)},
    };
    for (const auto& e : enters) {
      type_into(entry, e.text);
      const int before = box.entry_count();
      const double cpu = bench::thread_cpu_ms();
      const auto start = bench::Clock::now();
      press(toplevel, GDK_KEY_Return);
      const double handler = bench::ms_since(start);
      const double handler_cpu = bench::thread_cpu_ms() - cpu;
      const double after = bench::busy_while_running(300);
      line += " " + std::string(e.name) + "_ms=" + ms(handler) + " " + e.name + "_cpu_ms=" + ms(handler_cpu) +
              " " + e.name + "_busy_ms=" + ms(handler_cpu + after) + " " + e.name +
              "_added=" + std::to_string(box.entry_count() - before);
      // The load finishes, and shows its address in the box, before the next text is typed.
      bench::busy_while_running(1500);
    }

    // One keystroke that leaves a single entry matching: the box appends the rest.
    const std::string number = address(filled / 3);
    const std::string typed = number.substr(0, number.size() - 5);  // up to the number's last digit
    type_into(entry, typed.substr(0, typed.size() - 1));
    const double idle = bench::busy_while_running(300);
    const double cpu = bench::thread_cpu_ms();
    const auto start = bench::Clock::now();
    press(toplevel, GDK_KEY_0 + (typed.back() - '0'));
    const double handler = bench::ms_since(start);
    bench::busy_while_running(300);
    const double all_cpu = bench::thread_cpu_ms() - cpu;
    const std::string shown = gtk_entry_get_text(entry);
    line += " completion_ms=" + ms(handler) + " completion_busy_ms=" + ms(all_cpu - idle) +
            " completion_idle_ms=" + ms(idle) +
            " completed=" + (shown.size() > typed.size() && shown.compare(0, typed.size(), typed) == 0 ? "1" : "0");
    return line;
  }
}

}  // namespace

std::string run(TFMain& window, const std::string& load_address)
{
  return measure(window, *window.ComboBoxAdres, load_address);
}

}  // namespace history_bench
