#pragma once

// The names of the messages our part inside a web process
// (web_process_extension.cpp) sends the views; both sides include this, and
// nothing else of each other.
namespace web_process {

// A request the content filters stopped, with the page's address.
constexpr const char* blocked_message = "talvira-blocked";
// The process is past the memory bound, with the page's address.
constexpr const char* memory_exceeded_message = "talvira-memory-exceeded";
// The page's own http address, for a public host, held back to go over
// https first; with that address and the page's.
constexpr const char* https_first_message = "talvira-https-first";

// To every process: a host the user chose to open over http this run.
constexpr const char* over_http_message = "talvira-over-http";

}  // namespace web_process
