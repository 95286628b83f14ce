#pragma once

#include <webkit2/webkit2.h>

#include <string>

// A site that asks for a certificate of the user's, in the TLS handshake:
// the tab asks in Russian whether to send one, offering the certificates
// the user has loaded this run, those on the user's PKCS#11 tokens (smart
// cards and the like, whose PIN it asks for when the engine needs it), and a
// file dialog for a PKCS#12 or PEM file, or none. What the user chose is
// kept per site for the run.
namespace client_certificates {

constexpr const char* question_name = "TalviraClientCertificate";
constexpr const char* file_dialog_name = "TalviraClientCertificateFile";
constexpr const char* password_dialog_name = "TalviraCertificatePassword";

// Answers `request` (a client certificate or its PIN) now, from the choice
// kept for the site, or asks in the tab.
void answer(WebKitWebView* view, WebKitAuthenticationRequest* request);

// Whether the load of `uri` in `view` that failed with `error` was ended
// by the engine because the user would not give a token's PIN (it goes
// again, without the certificate), or because the engine took its question
// back before the user answered (it goes again, a few times at most, to be
// asked anew).
bool load_again(WebKitWebView* view, const std::string& uri, const GError* error);

// Whether the load of `uri` that failed with `error` failed because the
// site required a certificate the user chose not to send. The choice is
// then forgotten, so that trying again asks again.
bool refused_for_want_of_certificate(const std::string& uri, const GError* error);

}  // namespace client_certificates
