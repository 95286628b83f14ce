#include "engine/web_process/web_process.h"

#include "engine/web_process/web_process_messages.h"
#include "site/rules.h"
#include "base/owned.h"

#include <sys/stat.h>
#include <unistd.h>

namespace web_process {

// The engine's Russian catalogue lacks the words of its form checks and
// file fields; ours has them as well as all of the engine's own. Only a
// Russian page process reads it: others keep the engine's catalogue.
constexpr const char* catalogue_language = "ru";

namespace {

// Whether only its owner, root or the user running the program, may change
// `folder`: what is loaded into the page processes from there is trusted.
bool kept_safe(const std::string& folder)
{
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !(info.st_mode & (S_IWGRP | S_IWOTH)) &&
         (info.st_uid == 0 || info.st_uid == getuid());
}

struct Start {
  std::string catalogue;
  unsigned memory_limit_mib = 0;
};
Start start;

// What a process is told as it starts; the hosts for http are the run's so far.
void set_start_data(WebKitWebContext* context)
{
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  for (const std::string& host : site::for_run().https_first.over_http())
    g_variant_builder_add(&hosts, "s", host.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(ssuas)", start.catalogue.c_str(), catalogue_language, start.memory_limit_mib, &hosts));
}

}  // namespace

std::string own_folder(const std::string& in_build, const std::string& installed)
{
  const std::string self = owned::take(g_file_read_link("/proc/self/exe", nullptr));
  const std::string build = std::string(TALVIRA_BUILD_DIR) + "/" + in_build;
  if (self.rfind(std::string(TALVIRA_BUILD_DIR) + "/", 0) == 0)
    return build;
  const std::string beside = owned::take(g_path_get_dirname(self.c_str())) + "/" + installed;
  // A test program run from a copy of itself still finds the build's.
  if (!g_file_test(beside.c_str(), G_FILE_TEST_IS_DIR) && kept_safe(build))
    return build;
  return beside;
}

void attach_to_context(WebKitWebContext* context, unsigned memory_limit_mib)
{
  webkit_web_context_set_web_extensions_directory(
      context, own_folder("web-extensions", "../lib/talvira/web-extensions").c_str());
  const std::string catalogue = own_folder("locale", "../share/talvira/locale");
  // The page processes see only what their sandbox lets in.
  if (g_file_test(catalogue.c_str(), G_FILE_TEST_IS_DIR))
    webkit_web_context_add_path_to_sandbox(context, catalogue.c_str(), TRUE);
  start = {catalogue, memory_limit_mib};
  set_start_data(context);
}

void tell_over_http(WebKitWebContext* context, const std::string& host)
{
  set_start_data(context);
  webkit_web_context_send_message_to_all_extensions(
      context, webkit_user_message_new(over_http_message, g_variant_new_string(host.c_str())));
}

}  // namespace web_process
