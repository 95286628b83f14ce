/*
 * Builds browser controls through one replaceable maker shared by the whole program, the WebKit
 * control being the default. Both creation and engine start consult that maker, so a replacement
 * affects only the calls made after it.
 */
#include "browser_control/browser_control.h"

#include "address/address_display.h"
#include "address/address_interpretation.h"
#include "engine/security/credentials.h"
#include "engine/tools/downloads.h"
#include "engine/core/engine.h"
#include "engine/core/webkit_browser_control.h"

#include <gtkmm/window.h>

BrowserControl::BrowserControl() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}

BrowserControl::~BrowserControl() = default;

namespace {

BrowserControl::Maker& current_maker()
{
  static BrowserControl::Maker maker;
  return maker;
}

}  // namespace

BrowserControl* BrowserControl::create(const Glib::ustring& object_name)
{
  BrowserControl* control = current_maker() ? current_maker()() : new WebKitBrowserControl;
  // Floating until a container takes it, which then owns and deletes it.
  Gtk::manage(control);
  control->set_name(object_name);
  return control;
}

BrowserControl::Maker BrowserControl::replace_maker(Maker maker)
{
  // After the swap the parameter holds the previous maker, so a caller can put it back later.
  std::swap(current_maker(), maker);
  return maker;
}

BrowserControl::Typed BrowserControl::read(const Glib::ustring& text)
{
  Typed typed{text, text, interpret_address(text.raw())};
  // Only the shown text changes, and only where credentials were found; the target keeps its
  // address as interpreted.
  if (typed.target)
    if (const credentials::Split split = credentials::split(typed.target->address); split.found)
      typed.shown = as_shown(split.address);
  return typed;
}

Glib::ustring BrowserControl::as_shown(const Glib::ustring& address)
{
  return ::shown_address(address.raw());
}

void BrowserControl::start_engine()
{
  // With a replacement maker set, no WebKit process is warmed up.
  if (!current_maker())
    engine::prepare_view();
}

void BrowserControl::show_downloads(Gtk::Window& near)
{
  downloads::show_window(near.gobj());
}
