/*
 * Checks that what the program puts on disk is closed to everyone but its owner. One test hands
 * the folder maker a folder left open and a nested path that does not exist yet. The other loads a
 * page with a lasting cookie and cacheable content, then walks the data and cache folders and
 * tests the mode of each entry found.
 */
#include "engine/core/engine.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "browser_control/browser_control.h"
#include "support/control_window.h"
#include "support/loopback_server.h"
#include "support/ui_helpers.h"
#include "base/owned.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

// --- what the program keeps on disk

mode_t mode_of(const std::string& path)
{
  GStatBuf st;
  // Drops the file type and keeps the permission bits. A path that cannot be read gives 0, which
  // can never equal 0700.
  return g_stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(PrivateFolders, AreMadeForTheOwnerAloneAndClosedIfLeftOpen)
{
  const std::string root = owned::take(g_dir_make_tmp("talvira-private-XXXXXX", nullptr));
  const std::string open = root + "/open", fresh = root + "/a/b";
  g_mkdir(open.c_str(), 0755);
  // The umask can cut the mode given to mkdir; chmod makes it 0755 whatever the umask is.
  g_chmod(open.c_str(), 0755);
  engine::make_private_folder(open);
  engine::make_private_folder(fresh);
  EXPECT_EQ(mode_of(open), 0700u);
  EXPECT_EQ(mode_of(fresh), 0700u);
  // rmdir takes only empty folders, so the deepest goes first.
  g_rmdir(fresh.c_str());
  g_rmdir((root + "/a").c_str());
  g_rmdir(open.c_str());
  g_rmdir(root.c_str());
}

// Every file and folder below `folder`, with `folder` itself first.
void walk(const std::string& folder, std::vector<std::string>& found)
{
  found.push_back(folder);
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir)
    return;
  while (const char* name = g_dir_read_name(dir)) {
    const std::string path = folder + "/" + name;
    // The directory test follows links, so links are ruled out separately: one pointing upwards
    // would make the walk endless. A link is listed but not entered.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
      walk(path, found);
    else
      found.push_back(path);
  }
  g_dir_close(dir);
}

TEST(PrivateFolders, CookiesAndCacheAreReadableByTheUserAlone)
{
  LoopbackServer server;
  server.add_handler("/keep", [](SoupServerMessage* msg) {
    const std::string page = html_page("Запомни меня", "<img src='/keep.png'>");
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    // Without Max-Age this would be a session cookie, with no need to reach the disk.
    soup_message_headers_append(headers, "Set-Cookie", "visit=1; Max-Age=86400");
    soup_message_headers_append(headers, "Cache-Control", "max-age=86400");
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
  });
  ControlWindow shown;
  bool done = false;
  shown.control->signal_progress_change().connect([&](BrowserControl&, int p, int max) { done = done || p >= max; });
  shown.control->Navigate(server.url("/keep"));
  ASSERT_TRUE(pump_until([&] { return done; }));
  pump_for(1500ms);  // the engine writes its cache and cookies behind the page

  std::vector<std::string> kept;
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()})
    walk(std::string(base) + "/talvira", kept);
  // The two base folders are listed even when they do not exist, so only a third entry shows that
  // something was written.
  ASSERT_GT(kept.size(), 2u);
  EXPECT_NE(std::find(kept.begin(), kept.end(), std::string(g_get_user_data_dir()) + "/talvira/cookies.sqlite"),
            kept.end());
  for (const std::string& path : kept)
    EXPECT_EQ(mode_of(path) & 077, 0u) << path << " is open to others: " << std::oct << mode_of(path);
}

}  // namespace

