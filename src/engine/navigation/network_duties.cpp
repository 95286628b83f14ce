/*
 * Connects the signals of the shared context and of each view to the code that answers them, and
 * remembers which address a view last asked for. load_changed keeps that address in
 * loads.requested at each start and redirect. moved_on_from compares against it, so that a late
 * failure or a late answer for an older load can be told from the current one; ask_network_process
 * makes that check before it passes its answer on. A held-back http address reported by the web
 * process goes to https_attempt, unless the user's pending load is for something else.
 */
#include "engine/navigation/network_duties.h"

#include "engine/blocking/content_blocker.h"
#include "engine/tools/downloads.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/authentication.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/load_failures.h"
#include "engine/navigation/navigation_policy.h"
#include "engine/navigation/tls_errors.h"
#include "engine/core/page_state.h"
#include "engine/web_process/web_process_messages.h"

#include <memory>
#include <string>

namespace network_duties {
namespace {

gboolean on_web_process_message(WebKitWebView* view, WebKitUserMessage* message, gpointer)
{
  if (g_strcmp0(webkit_user_message_get_name(message), web_process::https_first_message) != 0)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // g_variant_get needs a matching type, so it is checked first; a malformed message still counts
  // as handled.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
    return TRUE;
  const char* address = nullptr;
  const char* page = nullptr;
  // "&s" borrows the strings from the message's parameters: neither is freed here.
  g_variant_get(parameters, "(&s&s)", &address, &page);
  // The user may have loaded something else meanwhile.
  const auto& user_load = page_state::of(view).loads.user_load;
  if (!user_load || navigation_policy::same_address(*user_load, address) ||
      navigation_policy::same_address(*user_load, page))
    https_attempt::held_back(view, address);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
  downloads::adopt(download);
}

}  // namespace

void attach_to_context(WebKitWebContext* context)
{
  // Logins are never kept: every credential is made with persistence "none"
  // and requests may not save them. FIXME: switching the manager's credential
  // storage off as well leaves later loads hanging after a long address, so
  // it stays on and unused.
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  // With this policy a bad certificate fails the load instead of letting the page through.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

std::string scheme_of(const std::string& uri)
{
  return owned::take(g_uri_parse_scheme(uri.c_str()));
}

bool moved_on_from(WebKitWebView* view, const std::string& address)
{
  PageState* page = page_state::find(view);
  const auto& latest = page ? page->loads.requested : std::nullopt;
  // The text is compared exactly, unlike same_address. A view without state counts as moved on; an
  // unset or empty latest address does not.
  return !page || (latest && !latest->empty() && *latest != address);
}

void ask_network_process(WebKitWebView* view, const std::string& address,
                         std::function<void(GList* kept_to_https)> then)
{
  struct Asked {
    owned::Object<WebKitWebView> view;
    std::string address;
    std::function<void(GList*)> then;
  };
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
  webkit_website_data_manager_fetch(
      data, WEBKIT_WEBSITE_DATA_HSTS_CACHE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        // A failed fetch gives a null list, which `then` sees as no hosts. The list is freed once
        // `then` returns, so it must not keep it.
        GList* sites = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        if (!moved_on_from(asked->view.get(), asked->address))
          asked->then(sites);
        g_list_free_full(sites, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
      },
      new Asked{owned::ref(view), address, std::move(then)});
}

void attach_to_view(WebKitWebView* view)
{
  navigation_policy::attach_to_view(view);
  // After ours: the blocker sees only the navigations that go on.
  content_blocker::attach_to_view(view);
  load_failures::attach_to_view(view);
  tls_errors::attach_to_view(view);
  authentication::attach_to_view(view);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_web_process_message), nullptr);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  navigation_policy::load_changed(state, event);
  PageState::Loads& loads = state.loads;
  const char* uri = webkit_web_view_get_uri(state.view);
  if (event == WEBKIT_LOAD_COMMITTED)
    state.client_certificate.went_again = 0;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    // Set before the commit, so load_failures still finds the address asked for when the view
    // itself names about:blank.
    loads.requested = uri ? uri : "";
    return;
  }
  load_failures::load_changed(state, event);
}

}  // namespace network_duties
