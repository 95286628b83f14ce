#pragma once

// The names of the messages our part inside a web process
// (web_process_extension.cpp) sends the views; both sides include this, and
// nothing else of each other.
namespace web_process {

// A request the content filters stopped, with the page's address.
constexpr const char* blocked_message = "talvira-blocked";
// The process is past the memory bound, with the page's address.
constexpr const char* memory_exceeded_message = "talvira-memory-exceeded";

}  // namespace web_process
