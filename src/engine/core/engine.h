#pragma once

// engine/core/: the engine's set-up, the control over a view, the page's record, the duties every view gets, how pages are drawn.

#include <webkit2/webkit2.h>

#include <string>
#include <sys/types.h>

// The one engine set-up the whole program shares: a web context whose data
// and cache live in the program's own folders, cookies kept between runs,
// the web-process sandbox, the built-in start page, and one settings object
// for every view. Only this folder includes it.
namespace engine {

WebKitWebContext* context();

// The program's cache folder, where the engine keeps its own.
std::string cache_folder();

// What one web process may use before the engine ends it alone (its tab then
// shows why), in MiB. Takes effect only before context() is first made.
void limit_web_process_memory(unsigned mib);
unsigned web_process_memory_limit();

// The file mode mask the program started with, before the engine's files
// were closed to others.
mode_t user_umask();

// Makes `folder` (and any missing parent) and leaves it to its owner alone,
// also when an earlier run left it open to others.
void make_private_folder(const std::string& folder);
WebKitSettings* settings();
// The same settings with accelerated compositing on, made on first need;
// null where settings() has it on already (drawing.h chooses).
WebKitSettings* composited_settings();

// A new view on the shared context and settings; floating, as GTK hands out
// widgets. Null when web processes cannot start here (see
// web_processes_can_start()).
WebKitWebView* new_view();

// Starts the engine's processes now, ahead of the first view, which
// new_view() then makes on the process already running.
void prepare_view();

// Web processes run in a bubblewrap sandbox, and the engine aborts the whole
// program when it cannot start one there. begin_sandbox_check() tries the
// sandbox in the background; web_processes_can_start() waits for that
// answer (trying then if nobody began) and keeps it. check_sandbox_again()
// forgets it and tries anew, for the user's "try again".
void begin_sandbox_check();
bool web_processes_can_start();
bool check_sandbox_again();

}  // namespace engine
