/*
 * Ties compiled filters to the exact lists and engine they came from, through plain text. stamp_of
 * writes one line for the engine and one for each list found on disk; note_for appends a line with
 * the filter count. kept_in splits such a note again and compares its front with a current stamp,
 * and choose_kept weighs two of its results.
 */
#include "content_filter/filter_stamp.h"

#include <sys/stat.h>

#include <cstdlib>

namespace content_filter {

namespace {

// The first line of every note; a new converter writes a new one, and the
// filters are made anew.
constexpr const char* note_format = "talvira content filters 5";

}  // namespace

std::string stamp_of(std::vector<List>& lists, const std::string& engine_version)
{
  std::vector<List> present;
  std::string stamp = std::string(note_format) + "\n";
  stamp += "engine " + engine_version + "\n";
  for (const List& list : lists) {
    struct stat st;
    if (stat(list.path.c_str(), &st) != 0)
      continue;
    present.push_back(list);
    stamp += list.path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  lists = present;
  return stamp;
}

std::string note_for(const std::string& stamp, std::size_t filters, bool pages)
{
  return stamp + "filters " + std::to_string(filters) + (pages ? " pages" : "") + "\n";
}

Kept kept_in(const std::string& note, const std::string& stamp)
{
  Kept kept;
  const std::string format = std::string(note_format) + "\n";
  if (note.compare(0, format.size(), format) != 0)
    return kept;
  // The count line is last, so the search runs from the end. In "…engine 2\nfilters 12 pages\n" it
  // lands on the newline that closes the engine line; skipping the 9 characters of "\nfilters "
  // leaves strtoul at "12".
  const size_t counts = note.rfind("\nfilters ");
  if (counts == std::string::npos)
    return kept;
  kept.filters = std::strtoul(note.c_str() + counts + 9, nullptr, 10);
  kept.pages = note.find(" pages", counts) != std::string::npos;
  // The newline at `counts` belongs to the stamp, hence the + 1. Equality is textual, so the same
  // lists in another order do not fit.
  kept.fit = note.compare(0, counts + 1, stamp) == 0 && counts + 1 == stamp.size();
  return kept;
}

Choice choose_kept(const Kept& own, const Kept& installed)
{
  if (own.fit && own.filters > 0)
    return {Source::own, own};
  if (installed.fit && installed.filters > 0)
    return {Source::installed, installed};
  // Neither store is both fit and non-empty here. Among stale ones the installed set goes first,
  // the reverse of the fit case: own 40 and installed 30, both stale, give installed.
  if (installed.filters > 0)
    return {Source::installed, installed};
  if (own.filters > 0)
    return {Source::own, own};
  return {};
}

}  // namespace content_filter
