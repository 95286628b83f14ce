#include "engine/navigation/tls_errors.h"

#include "engine/security/certificates.h"
#include "site/site.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/network_duties.h"

#include <memory>
#include <string>

namespace tls_errors {
namespace {

// The exception goes to the engine's network process straight from here,
// the load through the page's process: on a busy machine the load can get
// there first and meet the warning again. A question to the network
// process, asked after the exception, is answered after it is taken.
void load_after_exception(WebKitWebView* view, const std::string& address)
{
  network_duties::ask_network_process(view, address, [view, address](GList*) { webkit_web_view_load_uri(view, address.c_str()); });
}

gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags errors, gpointer)
{
  const std::string address = uri ? uri : "";
  const std::string host = site::host_or_address(address);
  const std::shared_ptr<GTlsCertificate> held = owned::ref(certificate);
  error_pages::show(view, error_pages::Page::certificate_warning, address,
                    {{"host", host}, {"problem", certificates::describe_problems(errors)}},
                    {{"proceed", [view, address, host, held] {
                       // The engine keeps this exception until the program exits.
                       WebKitWebContext* context = webkit_web_view_get_context(view);
                       webkit_web_context_allow_tls_certificate_for_host(context, held.get(), host.c_str());
                       load_after_exception(view, address);
                     }}});
  return TRUE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
}

}  // namespace tls_errors
