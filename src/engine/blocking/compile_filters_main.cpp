// talvira-compile-filters: compiles the system's filter lists (those of
// Debian's uBlock Origin package) into the engine's store, ahead of the
// browser's first start, when the browser is built or installed and again
// whenever the lists change. The browser finds them there and loads them in
// a moment, where compiling them takes it seconds.
//   talvira-compile-filters [FOLDER [ads|dangerous:PATH ...]]
// FOLDER is the installed one unless given; the lists, the system's.
#include "engine/blocking/content_blocker.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  const std::string folder = argc > 1 ? argv[1] : content_blocker::installed_folder();
  std::vector<content_blocker::List> lists;
  for (int i = 2; i < argc; ++i) {
    const char* colon = std::strchr(argv[i], ':');
    const std::string use = colon ? std::string(argv[i], static_cast<size_t>(colon - argv[i])) : "";
    if (use != "ads" && use != "dangerous") {
      std::fprintf(stderr, "%s: %s is not ads:PATH or dangerous:PATH\n", argv[0], argv[i]);
      return 2;
    }
    lists.push_back({use == "ads" ? content_blocker::List::Use::ads : content_blocker::List::Use::dangerous,
                     colon + 1, colon + 1});
  }
  if (argc <= 2)
    lists = content_blocker::system_lists();
  if (!content_blocker::compile_into(folder, lists)) {
    std::fprintf(stderr, "%s: the filters were not compiled into %s\n", argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
