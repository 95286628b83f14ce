#include "ui/entry_lock.h"

#include "ui/image_list.h"
#include "base/owned.h"

#include <atk/atk.h>
#include <giomm/file.h>
#include <gtkmm/entry.h>

#include <string>

namespace entry_lock {

void show(Gtk::Entry& entry, const Glib::ustring& words, const char* picture)
{
  if (words.empty()) {
    entry.unset_icon(Gtk::ENTRY_ICON_PRIMARY);
    gtk_entry_set_icon_tooltip_text(entry.gobj(), GTK_ENTRY_ICON_PRIMARY, nullptr);
    return;
  }
  // The double-size picture, which the toolkit scales to the screen's
  // scale: sharp on a screen of scale 2, no worse on one of scale 1.
  const auto file = Gio::File::create_for_uri(std::string("resource://") + image_list::double_icon_folder + picture);
  const owned::Object<GIcon> icon(g_file_icon_new(file->gobj()));
  gtk_entry_set_icon_from_gicon(entry.gobj(), GTK_ENTRY_ICON_PRIMARY, icon.get());
  entry.set_icon_tooltip_text(words, Gtk::ENTRY_ICON_PRIMARY);
  // The toolkit names an entry's icon after its themed name alone: a screen
  // reader would say nothing of a picture. The lock's words are its name.
  AtkObject* box = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
    const owned::Object<AtkObject> child(atk_object_ref_accessible_child(box, i));
    if (child && atk_object_get_role(child.get()) == ATK_ROLE_ICON) {
      atk_object_set_name(child.get(), words.c_str());
      break;
    }
  }
}

}  // namespace entry_lock
