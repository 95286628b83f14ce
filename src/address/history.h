#pragma once

#include <deque>
#include <set>
#include <string>

// The run's address history: every text the user sent from the address
// box, each once, newest first, and what typing is completed to from it. A
// sorted index of the entries keeps lookups and completion cheap however
// long the history grows.
class AddressHistory {
public:
  // Puts `text` at the top, unless it is there already: an entry sent again
  // stays where it is. True when it was new.
  bool add(const std::string& text);
  // Whether an entry equals `text` exactly; case counts.
  bool contains(const std::string& text) const { return index_.count(text) > 0; }

  size_t size() const { return entries_.size(); }
  // The entry at `index`, newest first.
  const std::string& entry(size_t index) const { return entries_.at(index); }

  // The longest text every entry beginning with `typed` begins with, but
  // no further than the end of the host or the next "/" and never into a
  // query or a fragment, so that what the user typed stays the address
  // Enter loads, not a longer one from the history ("page.html" is no
  // "page.html?id=7"). Empty when no entry begins with `typed`, when
  // `typed` is empty, or when it holds a "?" or a "#".
  std::string completion(const std::string& typed) const;

private:
  std::deque<std::string> entries_;
  std::set<std::string> index_;
};
