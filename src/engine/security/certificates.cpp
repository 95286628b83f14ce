/*
 * Turns what the engine reports of a view's TLS connection into the ConnectionSecurity record kept
 * in PageState. security_of builds the record from scratch each time. A committed load stores one
 * without the insecure-content mark, and the first insecure-content signal after it stores one
 * with the mark; both then emit security_changed.
 */
#include "engine/security/certificates.h"

#include "site/site.h"
#include "base/owned.h"

#include <utility>

namespace certificates {
namespace {

// The value of `key` ("CN", "O") in a distinguished name as GLib writes it
// (RFC 4514: "CN=name,O=Org"), escapes undone; empty when it has none.
std::string attribute(const std::string& name, const std::string& key)
{
  std::string part, value;
  bool found = false;
  const auto take_part = [&] {
    const size_t equals = part.find('=');
    // The first match wins, so "CN=a,CN=b" gives "a" for CN. Keys are compared without regard to
    // case.
    if (!found && equals != std::string::npos && g_ascii_strcasecmp(part.substr(0, equals).c_str(), key.c_str()) == 0) {
      value = part.substr(equals + 1);
      found = true;
    }
    part.clear();
  };
  for (size_t i = 0; i < name.size(); ++i) {
    // An escaped separator does not end the part: "O=One\, Two,CN=x" gives "One, Two" for O.
    if (name[i] == '\\' && i + 1 < name.size()) {
      part += name[++i];
      continue;
    }
    // A plus sign joins several attributes within one component of the name, so it separates them
    // just as a comma does.
    if (name[i] == ',' || name[i] == '+') {
      take_part();
      continue;
    }
    part += name[i];
  }
  // The last part has no separator after it to end it.
  take_part();
  return value;
}

// "Name, Organisation": how a person reads who a certificate names.
std::string readable(const gchar* distinguished)
{
  const std::string name = distinguished ? distinguished : "";
  const std::string common = attribute(name, "CN"), organization = attribute(name, "O");
  if (common.empty() && organization.empty())
    return name;
  // A name that is the same in both is shown once: "CN=A,O=A" reads "A".
  if (organization.empty() || organization == common)
    return common.empty() ? organization : common;
  return common.empty() ? organization : common + ", " + organization;
}

// Takes over the caller's reference to `time` and drops it; null gives 0.
std::int64_t unix_time(GDateTime* time)
{
  const std::int64_t seconds = time ? g_date_time_to_unix(time) : 0;
  if (time)
    g_date_time_unref(time);
  return seconds;
}

}  // namespace

std::string describe_problems(GTlsCertificateFlags errors)
{
  // Problems can come together, and their sentences follow the order of this table: an expired
  // certificate for another site is described first by its wrong site, then by its date.
  static const std::pair<GTlsCertificateFlags, const char*> texts[] = {
    {G_TLS_CERTIFICATE_UNKNOWN_CA,
     "Сертификат сайта выдан неизвестным удостоверяющим центром или подписан самим сайтом."},
    {G_TLS_CERTIFICATE_BAD_IDENTITY, "Сертификат выдан для другого сайта."},
    {G_TLS_CERTIFICATE_NOT_ACTIVATED, "Срок действия сертификата ещё не начался."},
    {G_TLS_CERTIFICATE_EXPIRED, "Срок действия сертификата истёк."},
    {G_TLS_CERTIFICATE_REVOKED, "Сертификат отозван."},
    {G_TLS_CERTIFICATE_INSECURE, "Сертификат использует ненадёжный алгоритм."},
    {G_TLS_CERTIFICATE_GENERIC_ERROR, "Сертификат не прошёл проверку."},
  };
  std::string result;
  for (const auto& [flag, text] : texts)
    if (errors & flag)
      result += (result.empty() ? "" : " ") + std::string(text);
  return result.empty() ? "Сертификат сайта не прошёл проверку." : result;
}

ConnectionSecurity::Certificate describe(GTlsCertificate* certificate)
{
  ConnectionSecurity::Certificate described;
  if (!certificate)
    return described;
  described.subject = readable(owned::String(g_tls_certificate_get_subject_name(certificate)).get());
  described.issuer = readable(owned::String(g_tls_certificate_get_issuer_name(certificate)).get());
  described.not_before = unix_time(g_tls_certificate_get_not_valid_before(certificate));
  described.not_after = unix_time(g_tls_certificate_get_not_valid_after(certificate));
  // The issuers the site sent along; a chain never loops back, but a
  // forged one could: a few dozen are more than any site sends.
  for (GTlsCertificate* link = certificate; link && described.chain.size() < 32;
       link = g_tls_certificate_get_issuer(link)) {
    // The property comes as a new reference, dropped below once the bytes are copied. The site's
    // own certificate is the first entry of the chain.
    GByteArray* der = nullptr;
    g_object_get(link, "certificate", &der, nullptr);
    if (!der)
      break;
    described.chain.emplace_back(der->data, der->data + der->len);
    g_byte_array_unref(der);
  }
  return described;
}

ConnectionSecurity security_of(WebKitWebView* view, bool insecure_content, bool own_page)
{
  ConnectionSecurity security;
  const char* uri = webkit_web_view_get_uri(view);
  security.address = uri ? uri : "";
  security.host = site::host_or_address(security.address);
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors = GTlsCertificateFlags(0);
  // The browser's own pages count as having no TLS, whatever the view reports, and so leave with
  // only address, host, content mark and lock filled in.
  const bool tls = !own_page && webkit_web_view_get_tls_info(view, &certificate, &errors) && certificate;
  security.insecure_content = insecure_content;
  security.lock = lock_for(security.address, tls, errors, insecure_content, own_page);
  if (!tls)
    return security;
  security.encrypted = true;
  // FIXME: the engine names no TLS version for a page; the popover says
  // "encrypted" without one until it does.
  security.certificate = describe(certificate);
  if (errors != 0)
    security.certificate_problem = describe_problems(errors);
  return security;
}

namespace {

void on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, gpointer)
{
  PageState* state = page_state::find(view);
  // Once the mark is set, further signals for the same page change nothing and emit nothing.
  if (!state || state->security.insecure_content)
    return;
  state->security = security_of(view, true, state->error_page.showing);
  state->security_changed.emit();
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "insecure-content-detected", G_CALLBACK(on_insecure_content), nullptr);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  // Waits for the commit, since from then on the view's address and TLS details are those of the
  // new page.
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  state.security = security_of(state.view, false, state.error_page.showing);
  state.security_changed.emit();
}

}  // namespace certificates
