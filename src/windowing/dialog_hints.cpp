/*
 * Gives dialogs their window-manager hints, modality, position and Escape key. prepare_modal
 * builds on apply, which ties hint_frame to the dialog's own signals so that the frame follows its
 * state.
 */
#include "windowing/dialog_hints.h"

#include <gdkmm/window.h>

namespace dialog_hints {
namespace {

void hint_frame(Gtk::Window& dialog)
{
  auto window = dialog.get_window();
  // Not realised yet: the realize handler set up in apply comes back here once the window exists.
  if (!window)
    return;
  const bool resizable = dialog.get_resizable();
  window->set_functions(resizable ? Gdk::FUNC_MOVE | Gdk::FUNC_RESIZE | Gdk::FUNC_CLOSE
                                  : Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
  window->set_decorations(resizable ? Gdk::DECOR_BORDER | Gdk::DECOR_RESIZEH | Gdk::DECOR_TITLE | Gdk::DECOR_MENU
                                    : Gdk::DECOR_BORDER | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
}

}  // namespace

void apply(Gtk::Window& dialog)
{
  dialog.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  // The hints go on the X window, which exists from realisation on.
  dialog.signal_realize().connect([&dialog] { hint_frame(dialog); });
  dialog.property_resizable().signal_changed().connect([&dialog] { hint_frame(dialog); });
  // For a dialog realised before this call, whose realize signal has already passed.
  hint_frame(dialog);
  dialog.signal_window_state_event().connect([&dialog](GdkEventWindowState* event) {
    // The bit survives both masks only when the dialog has just become iconified; the event of its
    // coming back has it changed but clear.
    if ((event->changed_mask & event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0)
      dialog.deiconify();
    return false;
  });
}

void prepare_modal(Gtk::Window& dialog, GtkWindow* parent)
{
  dialog.set_modal(true);
  dialog.set_skip_taskbar_hint(true);
  apply(dialog);
  if (parent) {
    gtk_window_set_transient_for(dialog.gobj(), parent);
    dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    dialog.set_position(Gtk::WIN_POS_CENTER);
  }
}

void close_on_escape(Gtk::Window& window)
{
  // After the window's own handler: the focused widget has had the key by then.
  window.signal_key_press_event().connect(
      [&window](GdkEventKey* event) {
        // Escape with Shift, Ctrl or Alt held is left alone; Caps Lock and Num Lock are outside
        // the mask and do not matter.
        if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
          return false;
        window.close();
        return true;
      },
      true);
}

}  // namespace dialog_hints
