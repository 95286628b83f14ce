/*
 * Answers a page's file and colour requests with GTK dialogs that do not block. Each handler
 * builds a dialog, takes a reference on the request, shows the dialog and returns TRUE, so the
 * engine's own chooser stays away. The response handler later passes the answer to the request,
 * drops that reference and leaves the dialog to delete_later.
 */
#include "engine/page/choosers.h"

#include "engine/windows/view_window.h"

#include <gtkmm/colorchooserdialog.h>
#include <gtkmm/filechooserdialog.h>
#include <glibmm/main.h>

#include <vector>

namespace choosers {
namespace {

// The dialog goes once it is answered, from the loop, not from its own signal.
void delete_later(Gtk::Dialog* dialog)
{
  dialog->hide();
  Glib::signal_idle().connect_once([dialog] { delete dialog; });
}

gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
{
  const bool several = webkit_file_chooser_request_get_select_multiple(request);
  auto* dialog = new Gtk::FileChooserDialog(several ? "Выбор файлов" : "Выбор файла", Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog->set_name("TalviraFileChooser");
  dialog->add_button("Отмена", Gtk::RESPONSE_CANCEL);
  dialog->add_button("Открыть", Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog->set_select_multiple(several);
  // Null when the page accepts files of any type; the dialog then shows no filter.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // The chooser shows a filter by its name.
    if (!gtk_file_filter_get_name(filter))
      gtk_file_filter_set_name(filter, "Подходящие файлы");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog->gobj()), filter);
  }
  // Only the first of the files already chosen is preselected, even when several are allowed.
  if (const gchar* const* chosen = webkit_file_chooser_request_get_selected_files(request); chosen && chosen[0])
    dialog->set_filename(chosen[0]);
  view_window::prepare_dialog(*dialog, view);
  // The request is answered once: chosen or cancelled, also when the
  // dialog is closed some other way.
  g_object_ref(request);
  dialog->signal_response().connect([dialog, request](int response) {
    std::vector<std::string> files;
    if (response == Gtk::RESPONSE_ACCEPT)
      files = dialog->get_filenames();
    // Covers cancelling, closing, and accepting without a file, so select_files gets at least one
    // name.
    if (files.empty()) {
      webkit_file_chooser_request_cancel(request);
    } else {
      // These pointers lead into the strings of `files`, which must stay unchanged until the call
      // below. The closing null marks the end: two files make three entries.
      std::vector<const gchar*> names;
      for (const std::string& file : files)
        names.push_back(file.c_str());
      names.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, names.data());
    }
    g_object_unref(request);
    delete_later(dialog);
  });
  dialog->show();
  return TRUE;
}

gboolean on_color_chooser(WebKitWebView* view, WebKitColorChooserRequest* request, gpointer)
{
  auto* dialog = new Gtk::ColorChooserDialog("Выбор цвета");
  dialog->set_name("TalviraColorChooser");
  dialog->set_use_alpha(false);
  GdkRGBA rgba{};
  webkit_color_chooser_request_get_rgba(request, &rgba);
  // With true the wrapper copies the colour; otherwise it would take ownership of a stack variable
  // and free it.
  dialog->set_rgba(Gdk::RGBA(&rgba, true));
  view_window::prepare_dialog(*dialog, view);
  g_object_ref(request);
  // The page may go away first (its element removed, a new page loaded).
  const gulong gone = g_signal_connect_swapped(request, "finished", G_CALLBACK(+[](Gtk::Dialog* d) { d->response(Gtk::RESPONSE_CANCEL); }), dialog);
  dialog->signal_response().connect([dialog, request, gone](int response) {
    // Must come before finish or cancel: both raise "finished", which would send this dialog a
    // second response from inside the first.
    g_signal_handler_disconnect(request, gone);
    if (response == Gtk::RESPONSE_OK) {
      // Copied by value, since the object get_rgba returns is gone at the end of this statement.
      const GdkRGBA chosen = *dialog->get_rgba().gobj();
      webkit_color_chooser_request_set_rgba(request, &chosen);
      webkit_color_chooser_request_finish(request);
    } else {
      webkit_color_chooser_request_cancel(request);
    }
    g_object_unref(request);
    delete_later(dialog);
  });
  dialog->show();
  return TRUE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  // TRUE ends the signal's emission, so the page_duties handler for this signal must be connected
  // earlier, or its wait for the user never begins.
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(on_color_chooser), nullptr);
}

}  // namespace choosers
