#include "address/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> entries(const AddressHistory& history)
{
  std::vector<std::string> all;
  for (size_t i = 0; i < history.size(); ++i)
    all.push_back(history.entry(i));
  return all;
}

TEST(AddressHistory, KeepsEachTextOnceNewestFirstWhereItFirstWent)
{
  AddressHistory history;
  EXPECT_TRUE(history.add("a.test"));
  EXPECT_TRUE(history.add("b.test"));
  EXPECT_FALSE(history.add("a.test")) << "sent again, it stays where it is";
  EXPECT_TRUE(history.add("A.test")) << "case counts";
  EXPECT_EQ(entries(history), (std::vector<std::string>{"A.test", "b.test", "a.test"}));
  EXPECT_TRUE(history.contains("b.test"));
  EXPECT_FALSE(history.contains("b.tes"));
}

struct CompletionCase {
  const char* name;
  std::vector<std::string> history;
  std::string typed;
  std::string completion;  // empty: none
};

class HistoryCompletion : public testing::TestWithParam<CompletionCase> {};

TEST_P(HistoryCompletion, StopsWhereTheEntriesPartAndNeverCutsACharacter)
{
  AddressHistory history;
  for (const std::string& entry : GetParam().history)
    history.add(entry);
  EXPECT_EQ(history.completion(GetParam().typed), GetParam().completion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryCompletion,
    testing::Values(
        CompletionCase{"NothingTyped", {"http://a.test/"}, "", ""},
        CompletionCase{"NoEntryBeginsSo", {"http://a.test/"}, "http://b", ""},
        CompletionCase{"WhereTheEntriesPart", {"http://local.test/a", "http://local.test/b", "http://other.test/"},
                       "http://lo", "http://local.test/"},
        // Entries "http://аб.test/" and "http://ав.test/" share the first
        // byte of their second letters, never a whole one.
        CompletionCase{"NotWithinALetter", {"http://аб.test/", "http://ав.test/"}, "http://а", "http://а"},
        CompletionCase{"ACyrillicHost", {"http://пример.рф/путь/дальше"}, "http://при", "http://пример.рф/"},
        CompletionCase{"AnEntryItself", {"http://a.test/p"}, "http://a.test/p", "http://a.test/p"}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

}  // namespace
