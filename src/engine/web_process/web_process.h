#pragma once

// engine/web_process/: our code inside the pages' processes: the part the engine loads there, what it is told, our user scripts.

#include <webkit2/webkit2.h>

#include <string>

// Our part inside the engine's web processes (web_process_extension.cpp):
// where they find it, and what it is told as it starts.
namespace web_process {

// Once, for the shared context, before its first web process starts. A
// web process holding more than `memory_limit_mib` tells its views, which
// end it (see unresponsive_pages).
void attach_to_context(WebKitWebContext* context, unsigned memory_limit_mib);

// The user chose to open `host` over http this run: processes running and
// those to come leave its http addresses be.
void tell_over_http(WebKitWebContext* context, const std::string& host);

// A folder of the program's own files: the build's when the program runs
// from the build (or from a copy where nothing is installed beside it), the
// installed one otherwise. `installed` is relative to the program's folder.
std::string own_folder(const std::string& in_build, const std::string& installed);

}  // namespace web_process
