// Which lists the blocker uses, their stamp, and which kept filters serve
// at start; no display needed.
#include "content_filter/filter_lists.h"
#include "content_filter/filter_stamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using content_filter::Kept;
using content_filter::List;
using content_filter::Source;

// Each test works in a temporary folder of its own, made anew by SetUp and removed whole by
// TearDown, so no file written by one test can be found by another.
class FilterStampTest : public testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp overwrites the X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/filter-stamp-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Makes the missing parent folders, then writes the file and returns its full path, ready to go
  // into a List. Writing the same name again replaces the text. The stream is a temporary closed
  // at the end of its statement, so the whole text is in the file before a caller takes its stamp.
  std::string write(const std::string& name, const std::string& text)
  {
    const std::string path = folder_ + "/" + name;
    const size_t slash = path.rfind('/');
    std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string folder_;
};

TEST_F(FilterStampTest, TheListsAreThoseOfTheFirstFolderThatHasThem)
{
  // Nothing is ever written to the first folder, so it does not exist on disk, and the search has
  // to pass over it.
  const std::string empty = folder_ + "/empty", firefox = folder_ + "/firefox", chromium = folder_ + "/chromium";
  write("firefox/thirdparties/easylist/easylist.txt", "||ads.example^\n");
  write("chromium/thirdparties/easylist/easylist.txt", "||ads.example^\n");

  const std::vector<List> lists = content_filter::lists_in({empty, firefox, chromium});
  // Four lists come back though only easylist.txt was written: lists_in also names lists whose
  // files are absent, and stamp_of is what drops them.
  ASSERT_EQ(lists.size(), 4u);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  for (const List& list : lists)
    EXPECT_EQ(list.path.rfind(firefox + "/", 0), 0u) << list.path;
  EXPECT_EQ(lists[0].use, List::Use::ads);
  EXPECT_EQ(lists[1].use, List::Use::ads);
  EXPECT_EQ(lists[2].use, List::Use::dangerous);
  EXPECT_EQ(lists[3].use, List::Use::dangerous);
  EXPECT_EQ(lists[3].name, "URLhaus: адреса, с которых распространяются вредоносные программы");

  EXPECT_TRUE(content_filter::lists_in({empty}).empty()) << "a folder without EasyList has no lists";
}

TEST_F(FilterStampTest, TheStampLeavesOutListsNotThereAndChangesWithAList)
{
  std::vector<List> lists = {{List::Use::ads, write("ads.txt", "||ads.example^\n"), "ads"},
                             {List::Use::ads, folder_ + "/gone.txt", "gone"},
                             {List::Use::dangerous, write("bad.txt", "||bad.example^\n"), "bad"}};
  // stamp_of also edits the vector it is given: three lists go in, and the one without a file is
  // erased.
  const std::string stamp = content_filter::stamp_of(lists, "2.48.1");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].name, "ads");
  EXPECT_EQ(lists[1].name, "bad");
  EXPECT_EQ(stamp.find("gone.txt"), std::string::npos);
  EXPECT_NE(stamp.find("engine 2.48.1\n"), std::string::npos);

  std::vector<List> again = lists;
  EXPECT_EQ(content_filter::stamp_of(again, "2.48.1"), stamp) << "nothing changed";
  EXPECT_NE(content_filter::stamp_of(again, "2.50.0"), stamp) << "another engine";

  // A list replaced by another of its size, or changed and given back its
  // time, is another list all the same.
  struct stat before;
  ASSERT_EQ(stat(lists[1].path.c_str(), &before), 0);
  // utimensat takes the access time first and the modification time second.
  const timespec times[] = {before.st_atim, before.st_mtim};
  // The file grows from 15 bytes to 32 while its old time is put back below, so only the size can
  // give the change away.
  write("bad.txt", "||bad.example^\n||worse.example^\n");
  ASSERT_EQ(utimensat(AT_FDCWD, lists[1].path.c_str(), times, 0), 0);
  EXPECT_NE(content_filter::stamp_of(again, "2.48.1"), stamp) << "a list changed, its time kept";
  write("bad.txt", "||bad.example^\n");
  // Now the size is 15 bytes again and the modification time is one second on, so only the time
  // can tell.
  const timespec later[] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, lists[1].path.c_str(), later, 0), 0);
  EXPECT_NE(content_filter::stamp_of(again, "2.48.1"), stamp) << "a list of the same size replaced";
  // With size and modification time both restored the stamp matches again, so it cannot depend on
  // the inode's change time, which these calls have moved.
  ASSERT_EQ(utimensat(AT_FDCWD, lists[1].path.c_str(), times, 0), 0);
  EXPECT_EQ(content_filter::stamp_of(again, "2.48.1"), stamp) << "the same list again";
}

TEST_F(FilterStampTest, ANoteTellsWhatItKeepsAndWhetherItIsOfTheListsNow)
{
  std::vector<List> lists = {{List::Use::ads, write("ads.txt", "||ads.example^\n"), "ads"}};
  const std::string now = content_filter::stamp_of(lists, "2.48.1");
  // The list grows, so its second stamp differs. Below, the first stamp plays the lists of the
  // moment and the second one some other state of them.
  write("ads.txt", "||ads.example^\n||more.example^\n");
  const std::string later = content_filter::stamp_of(lists, "2.48.1");
  ASSERT_NE(now, later);

  // A note made for the other stamp still gives its counts and only loses fit. The fourth row
  // swaps just the first line of a good note, leaving its counts and stamp intact, so that line
  // alone must get it refused. The fifth is a bare stamp without counts.
  const struct {
    std::string note;
    Kept kept;
  } cases[] = {
    {content_filter::note_for(now, 3, true), {3, true, true}},
    {content_filter::note_for(now, 2, false), {2, false, true}},
    {content_filter::note_for(later, 3, true), {3, true, false}},
    // Another converter's note, no counts, no note at all: nothing kept.
    {"talvira content filters 4\n" + content_filter::note_for(now, 3, true).substr(now.find('\n') + 1), {}},
    {now, {}},
    {"", {}},
  };
  for (const auto& c : cases) {
    const Kept kept = content_filter::kept_in(c.note, now);
    EXPECT_EQ(kept.filters, c.kept.filters) << c.note;
    EXPECT_EQ(kept.pages, c.kept.pages) << c.note;
    EXPECT_EQ(kept.fit, c.kept.fit) << c.note;
  }
}

TEST(FilterChoice, TheListsOwnFiltersServeFirstThenTheInstalledOnes)
{
  // Own filters number 4 and installed ones 3, so the count shows which side was really handed
  // over. The order the rows pin down: own if they fit, then installed even if old, then own
  // though old. A fitting note with 0 filters counts as nothing.
  const Kept none, own_fit{4, true, true}, own_old{4, true, false}, installed_fit{3, true, true},
      installed_old{3, false, false}, fit_but_empty{0, false, true};
  const struct {
    Kept own, installed;
    Source from;
    size_t filters;
  } cases[] = {
    {own_fit, installed_fit, Source::own, 4},
    {own_old, installed_fit, Source::installed, 3},
    {own_old, installed_old, Source::installed, 3},
    {own_fit, installed_old, Source::own, 4},
    {own_old, none, Source::own, 4},
    {none, installed_old, Source::installed, 3},
    {fit_but_empty, none, Source::none, 0},
    {none, none, Source::none, 0},
  };
  for (const auto& c : cases) {
    const content_filter::Choice choice = content_filter::choose_kept(c.own, c.installed);
    // The pointer difference is the row's index, printed when a row fails.
    EXPECT_EQ(choice.from, c.from) << &c - cases;
    EXPECT_EQ(choice.kept.filters, c.filters) << &c - cases;
  }
}

}  // namespace
