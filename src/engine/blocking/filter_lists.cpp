// The filter lists: which the blocker uses, and what is read of them on a
// thread of its own.
#include "engine/blocking/blocker.h"

#include "content_filter/converter.h"

namespace content_blocker {

namespace {

// The engine's most. It weighs each filter on its own against every request
// a page makes, so one filter of blocks costs a request half what three
// smaller ones did; compiling it takes a sixth more memory at its peak.
constexpr size_t rules_per_filter = 150000;

content_filter::Converter::Use use_of(const List& list)
{
  return list.use == List::Use::dangerous ? content_filter::Converter::Use::dangerous
                                          : content_filter::Converter::Use::ads;
}

// The engine that compiles the filters: a new one may read old ones no more.
std::string engine_version()
{
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace

void use_lists(std::vector<List> lists)
{
  Blocker& b = blocker();
  b.lists = std::move(lists);
  b.lists_given = true;
  b.compile_at_once = true;
}

void use_lists_as_installed(std::vector<List> lists, std::string compiled)
{
  Blocker& b = blocker();
  b.lists = std::move(lists);
  b.lists_given = true;
  b.installed = std::move(compiled);
  b.installed_given = true;
  b.compile_at_once = false;
}

void convert(Job& job)
{
  content_filter::Converter converter;
  for (const List& list : job.lists)
    converter.add_list(read_file(list.path), use_of(list));
  job.filters = converter.filters(rules_per_filter);
}

std::string pages_filter_of(const std::vector<List>& lists)
{
  content_filter::Converter pages;
  for (const List& list : lists)
    if (list.use == List::Use::dangerous)
      pages.add_list(read_file(list.path), content_filter::Converter::Use::dangerous);
  return pages.page_filter();
}

std::string stamp_of(std::vector<List>& lists)
{
  return content_filter::stamp_of(lists, engine_version());
}

void read_lists(Job& job)
{
  job.note = stamp_of(job.lists);
  if (job.lists.empty())
    return;

  const content_filter::Kept own = content_filter::kept_in(read_file(job.note_path), job.note);
  const content_filter::Kept installed = job.installed_note_path.empty()
                                             ? content_filter::Kept{}
                                             : content_filter::kept_in(read_file(job.installed_note_path), job.note);
  const content_filter::Choice choice = content_filter::choose_kept(own, installed);
  job.kept_from = choice.from;
  job.kept = choice.kept;
  // Kept filters go in at once, the pages waiting for them: the lists are
  // read for the warning page afterwards.
  if (job.kept.fit)
    return;
  read_dangerous(job);
  job.pages = pages_filter_of(job.lists);
}

}  // namespace content_blocker
