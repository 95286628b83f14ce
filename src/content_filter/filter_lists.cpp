/*
 * Turns the first folder that holds easylist.txt into four list entries, two for ads and two for
 * dangerous sites, or into an empty vector when no folder has it.
 */
#include "content_filter/filter_lists.h"

#include <unistd.h>

namespace content_filter {

namespace {

// Where Debian's uBlock Origin packages keep their lists.
const std::vector<std::string>& asset_folders()
{
  static const std::vector<std::string> folders = {
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets",
    "/usr/share/chromium/extensions/ublock-origin/assets",
  };
  return folders;
}

}  // namespace

std::vector<List> lists_in(const std::vector<std::string>& folders)
{
  // Order decides: with both packages installed the Firefox folder wins, and lists from two
  // folders are never mixed.
  for (const std::string& base : folders) {
    // EasyList alone stands for the whole folder. The other three paths are not probed, so an
    // entry may name an absent file.
    if (access((base + "/thirdparties/easylist/easylist.txt").c_str(), F_OK) != 0)
      continue;
    return {
      {List::Use::ads, base + "/thirdparties/easylist/easylist.txt", "EasyList"},
      {List::Use::ads, base + "/thirdparties/easylist/easyprivacy.txt", "EasyPrivacy"},
      {List::Use::dangerous, base + "/ublock/badware.min.txt",
       "uBlock Origin: сайты, опасные для компьютера, и мошеннические сайты"},
      {List::Use::dangerous, base + "/thirdparties/urlhaus-filter/urlhaus-filter-online.txt",
       "URLhaus: адреса, с которых распространяются вредоносные программы"},
    };
  }
  return {};
}

std::vector<List> system_lists()
{
  return lists_in(asset_folders());
}

}  // namespace content_filter
