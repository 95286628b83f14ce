#pragma once

#include <webkit2/webkit2.h>

#include <string>

// What a print starts from, the browser's Ctrl+P and a page's window.print()
// alike: the user's last choices in the print dialog, and a file named
// after the page for printing to a file.
namespace printing {

// The one set of settings of the run, named for the page in `view`.
GtkPrintSettings* settings_for(WebKitWebView* view);
GtkPrintSettings* settings();

// Keeps what the user chose for the next print: the printer, the paper, the
// folder a file went to, but not that file's name.
void keep_choices(GtkPrintSettings* chosen);

// A file name, without its extension, for a page titled `title` at `host`.
std::string file_name_for(const std::string& title, const std::string& host);

}  // namespace printing
