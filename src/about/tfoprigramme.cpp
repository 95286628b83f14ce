#include "about/tfoprigramme.h"

#include "ui/builder_part.h"
#include "windowing/dialog_hints.h"
#include "ui/text_scale.h"
#include "windowing/window_frame.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/cursor.h>
#include <gdkmm/display.h>
#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <stdexcept>
#include <string>

TFOPrigramme* FOPrigramme = nullptr;

namespace {

template <class T>
constexpr builder::Parts<T> part{"about.ui"};

// The main window's screen-wide fonts would apply here too; these rules are
// named after this window and one step above them, so they win only here.
// Without Comic Sans, fontconfig would take the link for handwriting and
// pick a script face; a plain sans reads better.
void use_window_fonts()
{
  static bool installed = false;
  if (installed)
    return;
  auto css = Gtk::CssProvider::create();
  // Sizes at the desktop's default scale, larger with the user's text.
  text_scale::keep_loaded(css, [] {
    using text_scale::px;
    return "#FOPrigramme, #FOPrigramme * { font-family: \"Times New Roman\"; font-size: " + px(11) + "; }\n"
           "#FOPrigramme #Text_NameProg { font-size: " + px(19) + "; font-weight: bold; }\n"
           "#FOPrigramme #MemoInfo, #FOPrigramme #MemoInfo text { font-size: " + px(13) + "; }\n"
           "#FOPrigramme #Text_WWW { font-family: \"Comic Sans MS\", sans-serif; font-size: " + px(16) + ";"
           " font-weight: bold; color: #0000ff; text-decoration-line: underline; }\n"
           "#FOPrigramme #StaticText1 { font-size: " + px(16) + "; }\n"
           "#FOPrigramme #StaticText2, #FOPrigramme #StaticText4, #FOPrigramme #StaticText5,"
           " #FOPrigramme #StaticText3 { font-size: " + px(16) + "; font-weight: bold; font-style: italic; }\n"
           // On a dark theme the blue link and the dark lines of the logo
           // would hardly show: a light blue, and the logo on a light plate.
           "#FOPrigramme.dark-theme #Text_WWW { color: #8ab4f8; }\n"
           "#FOPrigramme.dark-theme #ImageLOGO { background-color: #f6f5f4; border-radius: 8px; }\n";
  });
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  installed = true;
}

}  // namespace

Point centred_over(const Rect& owner, int width, int height, const Rect& work_area)
{
  return {std::max(owner.x + (owner.width - width) / 2, work_area.x),
          std::max(owner.y + (owner.height - height) / 2, work_area.y)};
}

void launch_in_default_browser(const Glib::ustring& uri)
{
  Glib::RefPtr<Gio::AppLaunchContext> context;
  if (auto display = Gdk::Display::get_default())
    context = display->get_app_launch_context();
  Gio::AppInfo::launch_default_for_uri(uri, context);
}

std::unique_ptr<TFOPrigramme> TFOPrigramme::create(Gtk::Window& owner)
{
  auto ui = Gtk::Builder::create_from_resource(ui_resource);
  TFOPrigramme* window = nullptr;
  ui->get_widget_derived("FOPrigramme", window);
  if (!window)
    throw std::runtime_error("about.ui has no FOPrigramme");
  std::unique_ptr<TFOPrigramme> owned(window);
  owned->set_transient_for(owner);
  return owned;
}

TFOPrigramme::TFOPrigramme(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui)
  : Gtk::Window(object),
    launch_uri(&launch_in_default_browser),
    Text_NameProg(part<Gtk::Label>(ui, "Text_NameProg")),
    MemoInfo(part<Gtk::TextView>(ui, "MemoInfo")),
    Text_WWW(part<Gtk::Label>(ui, "Text_WWW")),
    StaticText1(part<Gtk::Label>(ui, "StaticText1")),
    StaticText2(part<Gtk::Label>(ui, "StaticText2")),
    StaticText4(part<Gtk::Label>(ui, "StaticText4")),
    StaticText5(part<Gtk::Label>(ui, "StaticText5")),
    ImageLOGO(part<Gtk::Image>(ui, "ImageLOGO")),
    StaticText3(part<Gtk::Label>(ui, "StaticText3")),
    link_area(dynamic_cast<Gtk::EventBox*>(Text_WWW->get_parent()))
{
  if (!link_area)
    throw std::runtime_error("about.ui: Text_WWW is not inside an event box");
  FOPrigramme = this;
  use_window_fonts();
  dialog_hints::apply(*this);
  dialog_hints::close_on_escape(*this);

  link_area->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  link_area->signal_realize().connect([this] {
    link_area->get_window()->set_cursor(Gdk::Cursor::create(get_display(), Gdk::HAND2));
  });
  link_area->signal_button_release_event().connect(
      sigc::mem_fun(*this, &TFOPrigramme::on_link_release));

  // The link is reached with Tab and followed with Enter or Space, as a
  // button is; a screen reader finds a link named by its address.
  link_area->set_can_focus(true);
  link_area->signal_key_press_event().connect([this](GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != 0)
      return false;
    switch (event->keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: case GDK_KEY_space: case GDK_KEY_KP_Space:
      Text_WWWClick();
      return true;
    default:
      return false;
    }
  });
  link_area->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (link_area->has_visible_focus())
      link_area->get_style_context()->render_focus(cr, 0, 0, link_area->get_allocated_width(),
                                                   link_area->get_allocated_height());
    return false;
  }, true);
  AtkObject* link = gtk_widget_get_accessible(GTK_WIDGET(link_area->gobj()));
  atk_object_set_role(link, ATK_ROLE_LINK);
  atk_object_set_name(link, Text_WWW->get_text().c_str());

  // Light or dark, as the theme's text is dark or light.
  const auto follow_theme = [this] {
    const Gdk::RGBA text = get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    const bool dark = 0.2126 * text.get_red() + 0.7152 * text.get_green() + 0.0722 * text.get_blue() > 0.5;
    if (dark != get_style_context()->has_class("dark-theme")) {
      if (dark)
        get_style_context()->add_class("dark-theme");
      else
        get_style_context()->remove_class("dark-theme");
    }
  };
  follow_theme();
  signal_style_updated().connect(follow_theme);
}

TFOPrigramme::~TFOPrigramme()
{
  if (FOPrigramme == this)
    FOPrigramme = nullptr;
}

void TFOPrigramme::show_modal_over(const Rect& owner, const Rect& work_area)
{
  auto place = [this, owner, work_area] {
    int width = 0, height = 0;
    get_size(width, height);
    const FrameExtents frame = frame_extents(*this);
    const Point at = centred_over(owner, width + frame.width(), height + frame.height(), work_area);
    move(at.x, at.y);
  };
  place();
  // The frame of the first showing is known only once the window manager
  // has taken the window; it then grows by the frame and is centred again.
  sigc::connection framed = watch_frame_extents(*this, [place](const FrameExtents&) { place(); });
  auto loop = Glib::MainLoop::create();
  sigc::connection closed = signal_hide().connect([loop] { loop->quit(); });
  // Modal: while shown, the window holds the toolkit's grab and the main
  // window gets no input.
  present();
  loop->run();
  closed.disconnect();
  framed.disconnect();
}

void TFOPrigramme::Text_WWWClick()
{
  launch_uri("http://" + Text_WWW->get_text());
}

bool TFOPrigramme::on_delete_event(GdkEventAny*)
{
  // The window lives for the whole run: the close box only hides it.
  hide();
  return true;
}

bool TFOPrigramme::on_link_release(GdkEventButton* event)
{
  // A click is a press and a release on the link; a release outside it
  // after dragging away cancels, as with a button.
  const auto& area = link_area->get_allocation();
  if (event->button == 1 && event->x >= 0 && event->y >= 0 && event->x < area.get_width() &&
      event->y < area.get_height())
    Text_WWWClick();
  return true;
}
