#pragma once

#include <map>
#include <string>

namespace site {

// How many dialogs (alert, confirm, prompt) a site's pages raised this run,
// and whether the user asked to see no more of them. Keyed by origin: a page
// that reloads itself between dialogs is still the same site, and another
// port is another program.
class DialogCounts {
public:
  struct Count {
    int shown = 0;
    bool blocked = false;
  };

  // The count of `uri`'s site; it stays where it is for the run, so a
  // dialog may hold on to it.
  Count& of(const std::string& uri);

private:
  std::map<std::string, Count> counts_;
};

}  // namespace site
