/*
 * Ties the engine-neutral control to its WebKit implementation.
 */
#include "browser_control/browser_control.h"

#include "browser_control/webkit_browser_control.h"

BrowserControl::BrowserControl() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}

BrowserControl::~BrowserControl() = default;

BrowserControl* BrowserControl::create(const Glib::ustring& object_name)
{
  // Managed: the container it is added to deletes it.
  auto* control = Gtk::manage(new WebKitBrowserControl);
  control->set_name(object_name);
  return control;
}
