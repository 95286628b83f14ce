#pragma once

// site/: rules kept per site for the run, in plain C++.

#include "site/client_certificates.h"
#include "site/dialog_counts.h"
#include "site/exceptions.h"
#include "site/https_first.h"
#include "site/permissions.h"
#include "site/zoom.h"

// The rules the program keeps per site, in one place: plain C++, no toolkit
// and no engine, so each can be tried with no display.
namespace site {

// Everything kept per site for the run; nothing goes to disk.
struct Rules {
  Zoom zoom;
  Permissions permissions;
  DialogCounts dialogs;
  ClientCertificates client_certificates;
  // Exceptions to the program's protections go here, each an Exceptions of
  // its own notion: a certificate by host (the engine accepts a certificate
  // for a host), https-first by host (the server that cannot speak https is
  // one host).
  // Ads and trackers let through: by registrable domain, since the user
  // trusts the owner, subdomains included.
  Exceptions content_blocking{Notion::registrable_domain};
  // Dangerous sites the user chose to open all the same: by host, the
  // thing the lists name.
  Exceptions dangerous_sites{Notion::host};
  // The hosts the user chose to open over plain http after their https
  // failed. The web process keeps its own copy, told by this one.
  HttpsFirst https_first;
};

// The run's one set of rules, shared by every tab.
Rules& for_run();

}  // namespace site
