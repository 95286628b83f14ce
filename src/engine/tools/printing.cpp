#include "engine/tools/printing.h"

#include "site/site.h"
#include "base/owned.h"

#include <glibmm/ustring.h>

namespace printing {

GtkPrintSettings* settings()
{
  static GtkPrintSettings* all = [] {
    GtkPrintSettings* made = gtk_print_settings_new();
    // Files go to the Documents folder until the user picks another; the
    // toolkit's own choice, the working folder, is "/" when started from
    // the desktop.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const std::string folder = documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    // A folder's path, not its address: the toolkit builds the file's path on it.
    gtk_print_settings_set(made, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
    return made;
  }();
  return all;
}

std::string file_name_for(const std::string& title, const std::string& host)
{
  std::string name;
  for (const char c : title)
    // No folders, no control characters; a leading dot would hide the file.
    name += c == '/' || (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  const size_t first = name.find_first_not_of(" .");
  const size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  if (!g_utf8_validate(name.c_str(), -1, nullptr))
    name.clear();
  // Room for ".pdf" and a counter within the 255 bytes a name may have.
  constexpr glong longest = 100;
  if (g_utf8_strlen(name.c_str(), -1) > longest)
    name = Glib::ustring(name).substr(0, longest).raw();
  if (name.empty())
    name = host.empty() ? "Страница" : host;
  return name;
}

GtkPrintSettings* settings_for(WebKitWebView* view)
{
  const char* title = webkit_web_view_get_title(view);
  const char* uri = webkit_web_view_get_uri(view);
  gtk_print_settings_set(settings(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME,
                         file_name_for(title ? title : "", uri ? site::host_or_address(uri) : "").c_str());
  return settings();
}

void keep_choices(GtkPrintSettings* chosen)
{
  if (chosen && chosen != settings())
    gtk_print_settings_foreach(chosen, [](const gchar* key, const gchar* value, gpointer) {
      gtk_print_settings_set(settings(), key, value);
    }, nullptr);
  // The file printed to names its folder for the next time, never its name:
  // the dialog would offer it again for another page.
  const char* file = gtk_print_settings_get(settings(), GTK_PRINT_SETTINGS_OUTPUT_URI);
  if (!file)
    return;
  const owned::Object<GFile> printed(g_file_new_for_uri(file));
  const owned::Object<GFile> folder(g_file_get_parent(printed.get()));
  if (const owned::String path{folder ? g_file_get_path(folder.get()) : nullptr})
    gtk_print_settings_set(settings(), GTK_PRINT_SETTINGS_OUTPUT_DIR, path.get());
  gtk_print_settings_unset(settings(), GTK_PRINT_SETTINGS_OUTPUT_URI);
}

}  // namespace printing
