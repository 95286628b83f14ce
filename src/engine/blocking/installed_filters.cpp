// The filters compiled ahead of the first start, when the program is built
// or installed (talvira-compile-filters): a store made whole, then put in
// the place of the old one in one step.
#include "engine/blocking/blocker.h"

#include <glib/gstdio.h>

#include <fcntl.h>
#include <stdio.h>

namespace content_blocker {

namespace {

bool save_now(WebKitUserContentFilterStore* store, const std::string& id, const std::string& json)
{
  struct Saving {
    GMainLoop* loop;
    bool saved = false;
  } saving{g_main_loop_new(nullptr, FALSE)};
  const owned::Bytes source(g_bytes_new(json.data(), json.size()));
  webkit_user_content_filter_store_save(
      store, id.c_str(), source.get(), nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        auto* saving = static_cast<Saving*>(data);
        GError* error = nullptr;
        const owned::ContentFilter filter(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
        const owned::Error failed(error);
        if (!filter)
          g_printerr("content filter not compiled: %s\n", failed->message);
        saving->saved = filter != nullptr;
        g_main_loop_quit(saving->loop);
      },
      &saving);
  g_main_loop_run(saving.loop);
  g_main_loop_unref(saving.loop);
  return saving.saved;
}

void remove_folder(const std::string& folder)
{
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      g_unlink((folder + "/" + name).c_str());
    g_dir_close(dir);
  }
  g_rmdir(folder.c_str());
}

}  // namespace

bool compile_into(const std::string& folder, const std::vector<List>& given)
{
  std::vector<List> lists = given;
  const std::string stamp = stamp_of(lists);
  const std::string made = folder + ".new";
  remove_folder(made);
  if (g_mkdir_with_parents(made.c_str(), 0755) != 0)
    return false;
  std::string text = content_filter::note_for(stamp, 0, false);
  if (!lists.empty()) {
    Job job;
    job.lists = lists;
    convert(job);
    job.pages = pages_filter_of(lists);
    const owned::Object<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(made.c_str()));
    for (size_t i = 0; i < job.filters.size(); ++i)
      if (!save_now(store.get(), filter_id(i), job.filters[i])) {
        remove_folder(made);
        return false;
      }
    const bool pages_saved = !job.pages.empty() && save_now(store.get(), pages_id, job.pages);
    text = content_filter::note_for(stamp, job.filters.size(), pages_saved);
  }
  if (!g_file_set_contents((made + "/lists").c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
    return false;
  // Read by every user of the machine.
  if (GDir* dir = g_dir_open(made.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      g_chmod((made + "/" + name).c_str(), 0644);
    g_dir_close(dir);
  }
  g_chmod(made.c_str(), 0755);
  // The new folder in place of the old in one step: a browser that has the
  // old filters open keeps them, one that starts finds the old or the new.
  if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
      return false;
    remove_folder(made);
    return true;
  }
  return g_rename(made.c_str(), folder.c_str()) == 0;
}

}  // namespace content_blocker
