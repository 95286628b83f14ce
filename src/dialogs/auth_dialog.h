#pragma once

#include <gtk/gtk.h>
#include <sigc++/slot.h>

#include <functional>
#include <optional>
#include <string>

// The Russian login dialog for a site that asks for HTTP authentication.
namespace auth_dialog {

// What the site's request says, as the dialog shows it.
struct Request {
  std::string host;
  std::string realm;      // empty when the site names none
  bool insecure = false;  // the name and password would go out unencrypted
  bool retry = false;     // the name and password given last were refused
  std::string user;       // the name proposed for the login
};

struct Login {
  std::string user;
  std::string password;
};

// Called once: the login typed, or nothing for "cancel". The password is
// for this one answer; the dialog clears it and keeps no copy.
using Answer = std::function<void(const std::optional<Login>& login)>;

// Shows the dialog modal over `parent` (over the screen when null). The
// slot handed back closes it without an answer, for a request that went
// first; it does nothing once the dialog has gone, which it does by itself.
sigc::slot<void> ask(GtkWindow* parent, const Request& request, Answer answer);

}  // namespace auth_dialog
