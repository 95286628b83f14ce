#include "app/shell.h"

#include "about/tfoprigramme.h"
#include "app/error_box.h"
#include "app/privileges.h"
#include "browser_control/browser_control.h"
#include "main_window/tfmain.h"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/application.h>

#include <clocale>
#include <locale.h>
#include <cstring>

extern "C" void talvira_register_resource();

namespace {

constexpr const char* application_id = "org.example.Talvira";
constexpr const char* application_title = "Тальвира";

// The toolkit's and the engine's own texts (context menus, file choosers,
// error pages) in Russian too, whatever the desktop's language.
void speak_russian()
{
  Glib::setenv("LANGUAGE", "ru", true);
  const char* messages = std::setlocale(LC_MESSAGES, "");
  // gettext ignores LANGUAGE under the plain C locale.
  if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0) {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    // The engine's page processes take theirs from the environment, every
    // part of it or nothing: where the environment's cannot be had, they
    // get one that can.
    if (locale_t whole = newlocale(LC_ALL_MASK, "", locale_t(nullptr))) {
      freelocale(whole);
      Glib::setenv("LC_MESSAGES", "C.UTF-8", true);
    } else {
      Glib::setenv("LC_ALL", "C.UTF-8", true);
    }
  }
}

// Once a process: the tests register the bundle themselves, and a static
// resource registered twice before its first use sends GLib round in a loop.
void register_resources()
{
  if (!g_resources_get_info(TFMain::ui_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr))
    talvira_register_resource();
}

}  // namespace

int run_program(const std::function<void(TFMain&)>& started, const Glib::ustring& first_address)
{
  speak_russian();
  register_resources();
  // The program takes no arguments: the toolkit sees only the program's name.
  int argc = 1;
  char name[] = "talvira";
  char* args[] = {name, nullptr};
  char** argv = args;

  Glib::RefPtr<Gtk::Application> app;
  std::unique_ptr<TFMain> main_window;
  std::unique_ptr<TFOPrigramme> about_window;
  sigc::connection about_made;
  try {
    app = Gtk::Application::create(argc, argv, application_id, Gio::APPLICATION_NON_UNIQUE);
    Glib::set_application_name(application_title);
    error_box::install();
    // Before anything of the engine: no context, no sandbox check, no process.
    refuse_root();
    give_up_capabilities();
    BrowserControl::start_engine();
    main_window = TFMain::create(first_address);
    // Nobody sees the About window before the first page has been asked
    // for: it is made first thing in the loop, ahead of any input.
    about_made = Glib::signal_idle().connect([&about_window, &main_window] {
      about_window = TFOPrigramme::create(*main_window);
      return false;
    }, Glib::PRIORITY_HIGH);
    if (started)
      started(*main_window);
    // Only windows the application holds keep it running: the main window.
    app->run(*main_window);
  } catch (...) {
    FMain = nullptr;
    if (app)
      error_box::show_current_exception();
    else
      error_box::print_current_exception();
  }
  // A loop that never ran leaves the call waiting, with its windows gone.
  about_made.disconnect();
  return 0;
}
