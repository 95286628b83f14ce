#pragma once

// about/: the About window.

#include "windowing/geometry.h"

#include <gtkmm/builder.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>

// The About window: the program's name, a few words about it, the author's
// link and a logo. Made once, hidden, and shown modally over the main window.
class TFOPrigramme : public Gtk::Window {
public:
  static constexpr const char* ui_resource = "/org/example/talvira/about/about.ui";

  // Opens an address in the desktop's default browser; throws on failure.
  using Launcher = std::function<void(const Glib::ustring& uri)>;

  // Loads the window, hidden, transient for `owner`.
  static std::unique_ptr<TFOPrigramme> create(Gtk::Window& owner);

  TFOPrigramme(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui);
  ~TFOPrigramme() override;

  // Shows the window centred over `owner` (an outer rectangle, frame
  // included) and returns once the user has closed it.
  void show_modal_over(const Rect& owner, const Rect& work_area);

  void Text_WWWClick();

  // Where Text_WWWClick sends the address; tests put their own here.
  Launcher launch_uri;

  Gtk::Label* Text_NameProg;
  Gtk::TextView* MemoInfo;
  Gtk::Label* Text_WWW;
  Gtk::Label* StaticText1;
  Gtk::Label* StaticText2;
  Gtk::Label* StaticText4;
  Gtk::Label* StaticText5;
  Gtk::Image* ImageLOGO;
  Gtk::Label* StaticText3;

protected:
  bool on_delete_event(GdkEventAny* event) override;

private:
  bool on_link_release(GdkEventButton* event);

  Gtk::EventBox* link_area;
};

// Where the About window goes when shown over a window at `owner`: centred on
// it with integer division, then raised to the work area's left and top edges.
Point centred_over(const Rect& owner, int width, int height, const Rect& work_area);

// The desktop's own way of opening an address.
void launch_in_default_browser(const Glib::ustring& uri);

// The one About window, made right after the main window.
extern TFOPrigramme* FOPrigramme;
