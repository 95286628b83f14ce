#pragma once

// engine/security/: certificates, client certificates, logins, passwords over plain http.

#include "browser_control/connection_security.h"
#include "engine/core/page_state.h"

#include <webkit2/webkit2.h>

#include <string>

// What the engine knows of a page's connection and certificate, read into
// the plain record the window shows.
namespace certificates {

// Why a certificate failed its check, in Russian.
std::string describe_problems(GTlsCertificateFlags errors);

// The certificate's names, dates and chain.
ConnectionSecurity::Certificate describe(GTlsCertificate* certificate);

// The connection security of the page `view` shows now; `insecure_content`
// when the page showed content fetched over http, `own_page` for the
// browser's own pages.
ConnectionSecurity security_of(WebKitWebView* view, bool insecure_content, bool own_page);

// For every view: keeps the view's record's security as pages come in and
// show content fetched over http.
void attach_to_view(WebKitWebView* view);
void load_changed(PageState& state, WebKitLoadEvent event);

}  // namespace certificates
