#pragma once

#include "browser_control/browser_control.h"
#include "support/control_window.h"
#include "support/engine_testing.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The first button labelled `label` under `root`, or nullptr.
inline Gtk::Button* find_button(Gtk::Widget& root, const std::string& label)
{
  if (auto* button = dynamic_cast<Gtk::Button*>(&root))
    if (button->get_label() == label)
      return button;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* hit = find_button(*child, label))
        return hit;
  return nullptr;
}

// Acts once on each of the program's windows named `name` as it shows up;
// the dialogs may run loops of their own, so it polls from a timer.
class WindowWatch {
public:
  WindowWatch(std::string name, std::function<void(Gtk::Window&)> act)
      : name_(std::move(name)), act_(std::move(act))
  {
    timer_ = Glib::signal_timeout().connect(
        [this] {
          poll();
          return true;
        },
        20);
  }
  ~WindowWatch()
  {
    timer_.disconnect();
    for (GtkWindow* window : handled_)
      g_object_weak_unref(G_OBJECT(window), gone, this);
  }
  int seen() const { return seen_; }

private:
  void poll()
  {
    std::set<GtkWindow*> visible;
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
      if (window->get_name() != name_ || !window->get_visible())
        continue;
      GtkWindow* native = window->gobj();
      visible.insert(native);
      if (handled_.count(native))
        continue;
      ++seen_;
      act_(*window);
      // A window answered at once may be deleted and its address reused.
      if (window->get_visible()) {
        handled_.insert(native);
        g_object_weak_ref(G_OBJECT(native), gone, this);
      } else {
        visible.erase(native);
      }
    }
    for (auto it = handled_.begin(); it != handled_.end();) {
      if (visible.count(*it)) {
        ++it;
        continue;
      }
      g_object_weak_unref(G_OBJECT(*it), gone, this);
      it = handled_.erase(it);
    }
  }

  // A window still showing as it was answered goes before the next poll,
  // and the next one may come at its address (a dialog on the stack, asked
  // again): that one is new.
  static void gone(gpointer self, GObject* window)
  {
    static_cast<WindowWatch*>(self)->handled_.erase(reinterpret_cast<GtkWindow*>(window));
  }

  std::string name_;
  std::function<void(Gtk::Window&)> act_;
  std::set<GtkWindow*> handled_;
  int seen_ = 0;
  sigc::connection timer_;
};

// Answers a file chooser with `file`. The chooser takes the file once it
// has read its folder; «Открыть» does nothing before.
inline void choose_file(Gtk::Window& dialog, const std::string& file)
{
  auto* files = dynamic_cast<Gtk::FileChooserDialog*>(&dialog);
  ASSERT_NE(files, nullptr) << dialog.get_name();
  files->set_filename(file);
  Glib::signal_timeout().connect([files, file] {
    if (files->get_filename() != file)
      return true;
    files->response(Gtk::RESPONSE_OK);
    return false;
  }, 20);
}

// A program on this desktop for "tvtest:" addresses, as the desktop's own
// settings name one.
inline void install_tvtest_handler()
{
  const std::string apps = std::string(g_get_user_data_dir()) + "/applications";
  g_mkdir_with_parents(apps.c_str(), 0700);
  std::ofstream(apps + "/tvtest-handler.desktop")
      << "[Desktop Entry]\nType=Application\nName=Проверка\nExec=true %u\n"
         "MimeType=x-scheme-handler/tvtest;\n";
  g_mkdir_with_parents(g_get_user_config_dir(), 0700);
  std::ofstream(std::string(g_get_user_config_dir()) + "/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/tvtest=tvtest-handler.desktop\n";
}

// One browser control in a window of its own, counting its finished loads.
class DutiesTest : public testing::Test {
protected:
  void SetUp() override
  {
    control = BrowserControl::create("WebBrowserDuties");
    window.add(*control);
    window.set_default_size(900, 700);
    window.show_all();
    control->signal_progress_change().connect([this](BrowserControl& sender, int p, int max) {
      if (p >= max) {
        ++finished;
        names_at_end.push_back(sender.LocationName());
      }
    });
  }

  WebKitWebView* view() { return browser_testing::view_of(*control); }
  std::string script(const std::string& js) { return browser_testing::run_script(view(), js); }

  // Loads `address` and waits for its final progress event.
  void load(const std::string& address)
  {
    const int before = finished;
    control->Navigate(address);
    ASSERT_TRUE(pump_until([&] { return finished > before; })) << "no final event for " << address;
  }

  // Waits until the page's title is `title`.
  bool wait_for_title(const std::string& title)
  {
    return pump_until([&] { return control->LocationName() == title; });
  }

  LoopbackServer server;
  Gtk::Window window;
  BrowserControl* control = nullptr;
  int finished = 0;
  std::vector<Glib::ustring> names_at_end;
};
