#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

// Saving what the engine cannot show: where to (a file chooser), and how
// far it got, in one window listing every download of the run.
namespace downloads {

// What the user picked in the chooser. `overwrite_confirmed` is true only
// when the user chose an existing file and confirmed replacing it.
struct Destination {
  std::string path;
  bool overwrite_confirmed = false;
};

// Asks where to save a file; nothing when the user declined. The real one is
// a file chooser; tests put their own in its place.
using Chooser = std::function<std::optional<Destination>(
    GtkWindow* parent, const std::string& folder, const std::string& suggested_name)>;
Chooser& choose_destination();

// The user's Downloads folder (their home folder when there is none).
std::string downloads_folder();

// `path` itself when it is free or its replacement was confirmed, else the
// first free "name (2).ext", "name (3).ext", ...
std::string safe_destination(const Destination& destination);

// `name` cut to what a file system takes in one name (`limit` bytes),
// keeping its extension and whole characters.
std::string fitting_file_name(const std::string& name, size_t limit = 255);

// Takes over a download the context has just started.
void adopt(WebKitDownload* download);

// Shows the downloads window, placed near `parent` the first time.
void show_window(GtkWindow* parent);

enum class Response { show, save, show_as_text };
// What to do with a response the view received: a page, a file to save, or
// an untyped body the engine would guess at, shown as plain text.
Response handling_of(WebKitResponsePolicyDecision* decision);

// Turns the response into text shown in place of the page: no guessing
// its type, so no markup or script in it ever runs.
void show_as_text(WebKitWebView* view, WebKitPolicyDecision* decision);

}  // namespace downloads
