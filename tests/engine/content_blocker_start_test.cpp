// A new user's first start: the first page of a fresh profile blocks what
// the lists block, with the filters compiled when the program was installed
// (TALVIRA_TEST_INSTALLED_FILTERS=1), compiled of earlier lists (=earlier),
// whose filters serve until those of the lists now are made, and without
// them, when the browser compiles them itself while the page waits. There the ads list is a pipe
// the test fills only once it has seen the page wait: reading the list
// takes as long as the test wants.
#include "engine/blocking/content_blocker.h"
#include "engine/core/engine.h"
#include "engine/duties_test_support.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* ads_list = "! Title: the test's ads\n||localhost^$third-party\n@@||localhost^*/allowed/\n##.ad-box\n";
const char* dangerous_list = "! Title: the test's dangerous sites\n||dangerous.invalid^$doc\n";

// What the lists have since they were compiled at install.
const char* later_rules = "##.late-ad\n";

std::string installed_mode()
{
  const char* given = std::getenv("TALVIRA_TEST_INSTALLED_FILTERS");
  return given ? given : "";
}

bool installed_filters()
{
  return installed_mode() == "1" || installed_mode() == "earlier";
}

std::string temporary_folder()
{
  gchar* dir = g_dir_make_tmp("talvira-lists-XXXXXX", nullptr);
  const std::string folder = dir;
  g_free(dir);
  return folder;
}

std::string ads_path;

// The ads list into the pipe the browser reads it from, once it reads.
bool feed_ads_list()
{
  const int pipe = open(ads_path.c_str(), O_WRONLY | O_NONBLOCK);
  if (pipe < 0)
    return false;
  const ssize_t written = write(pipe, ads_list, std::strlen(ads_list));
  close(pipe);
  return written == static_cast<ssize_t>(std::strlen(ads_list));
}

// The lists, and the filters compiled of them as the program's install
// compiles them, or none; before any engine starts.
class Lists : public testing::Environment {
public:
  void SetUp() override
  {
    folder_ = temporary_folder();
    ads_path = folder_ + "/ads.txt";
    if (installed_filters())
      std::ofstream(ads_path) << ads_list;
    else
      ASSERT_EQ(mkfifo(ads_path.c_str(), 0600), 0);
    std::ofstream(folder_ + "/dangerous.txt") << dangerous_list;
    const std::string compiled = folder_ + "/installed";
    if (installed_filters()) {
      const std::string command = std::string(TALVIRA_COMPILE_FILTERS) + " " + compiled + " ads:" + folder_ +
                                  "/ads.txt dangerous:" + folder_ + "/dangerous.txt";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      if (installed_mode() == "earlier")
        std::ofstream(ads_path, std::ios::app) << later_rules;
    }
    content_blocker::use_lists_as_installed(
        {{content_blocker::List::Use::ads, folder_ + "/ads.txt", "ads"},
         {content_blocker::List::Use::dangerous, folder_ + "/dangerous.txt", "dangerous"}},
        compiled);
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

private:
  std::string folder_;
};
const auto* lists = testing::AddGlobalTestEnvironment(new Lists);

class FirstStartTest : public DutiesTest {};

TEST_F(FirstStartTest, TheFirstPageOfAFreshProfileBlocksWhatTheListsBlock)
{
  std::string tracker = server.url("/track.js");
  tracker.replace(tracker.find("127.0.0.1"), 9, "localhost");
  std::string allowed = server.url("/allowed/pic.png");
  allowed.replace(allowed.find("127.0.0.1"), 9, "localhost");
  server.add_page("/track.js", "document.title = 'followed';", "text/javascript");
  server.add_page("/allowed/pic.png", "png", "image/png");
  server.add_page("/news", html_page("Новости", "<script src='" + tracker + "'></script><img src='" + allowed +
                                                    "'><div class='ad-box'>реклама</div><div class='late-ad'>новая реклама</div>"
                                                    "<p>текст</p>"));
  // At once, as a page given at the start is.
  control->Navigate(server.url("/news"));
  if (!installed_filters()) {
    pump_for(1s);
    EXPECT_EQ(server.hits("/news"), 0) << "the page was asked for before there were filters";
    ASSERT_TRUE(pump_until(feed_ads_list)) << "the browser never read the list";
  }
  ASSERT_TRUE(pump_until(
      [&] {
        return server.hits("/allowed/pic.png") > 0 && !control->Busy() &&
               (control->LocationName() == "Новости" || control->LocationName() == "followed");
      },
      60s))
      << "the page never loaded: " << control->LocationName();
  EXPECT_EQ(server.hits("/track.js"), 0) << "the tracker was asked for";
  EXPECT_EQ(control->LocationName(), "Новости") << "the tracker's script ran";
  EXPECT_EQ(script("getComputedStyle(document.querySelector('.ad-box')).display"), "none");
  const std::string own = engine::cache_folder() + "/content-filters/ContentRuleList-filter-0";
  if (installed_mode() == "earlier") {
    // The earlier lists' filters, until the browser is idle and has made
    // those of the lists now.
    EXPECT_NE(script("getComputedStyle(document.querySelector('.late-ad')).display"), "none");
    ASSERT_TRUE(pump_until([] { return content_blocker::filters_ready(); }, 60s)) << "the new lists never compiled";
    load(server.url("/news"));
    EXPECT_EQ(script("getComputedStyle(document.querySelector('.late-ad')).display"), "none");
    EXPECT_EQ(script("getComputedStyle(document.querySelector('.ad-box')).display"), "none");
    EXPECT_EQ(server.hits("/track.js"), 0) << "the tracker was asked for";
    EXPECT_TRUE(g_file_test(own.c_str(), G_FILE_TEST_EXISTS)) << own;
    return;
  }
  EXPECT_TRUE(content_blocker::filters_ready());

  // The installed filters serve as they are; without them the browser
  // keeps its own.
  EXPECT_EQ(g_file_test(own.c_str(), G_FILE_TEST_EXISTS), !installed_filters()) << own;
}

}  // namespace
