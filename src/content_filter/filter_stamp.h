#pragma once

#include "content_filter/filter_lists.h"

#include <cstddef>
#include <string>
#include <vector>

// The note kept beside compiled filters: the lists they were made of, each
// as it was on the disk, and the engine that made them. Filters whose note
// no longer names the lists as they are now are stale.
namespace content_filter {

// The stamp of `lists` as they are now, for the engine of `engine_version`:
// a list changed or replaced has another size or time. The lists not on the
// disk are left out, of the stamp and of `lists` alike.
std::string stamp_of(std::vector<List>& lists, const std::string& engine_version);

// The note to keep beside the filters made of the lists `stamp` names.
std::string note_for(const std::string& stamp, std::size_t filters, bool pages);

// Filters kept in a store, as its note tells.
struct Kept {
  std::size_t filters = 0;
  bool pages = false;  // the dangerous pages' filter among them
  bool fit = false;    // made from the lists as `stamp` names them
};
Kept kept_in(const std::string& note, const std::string& stamp);

// Whose kept filters serve at start: the user's own or those compiled when
// the program was installed, those of the lists as they are now first,
// failing them those of earlier lists, which serve while the lists' own are
// made.
enum class Source { none, own, installed };
struct Choice {
  Source from = Source::none;
  Kept kept;
};
Choice choose_kept(const Kept& own, const Kept& installed);

}  // namespace content_filter
