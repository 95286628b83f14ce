#pragma once

#include "base/owned.h"

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// An HTTP server on 127.0.0.1 at a port the system picks, running on the
// test's main loop. Tests add the paths they need.
class LoopbackServer {
public:
  using Handler = std::function<void(SoupServerMessage*)>;

  LoopbackServer();
  // Over https with `certificate` (and its key), asking clients for a
  // certificate of theirs as `client_certificates` says.
  explicit LoopbackServer(GTlsCertificate* certificate,
                          GTlsAuthenticationMode client_certificates = G_TLS_AUTHENTICATION_NONE);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT" + path (https for an https server).
  std::string url(const std::string& path) const;
  int port() const;

  void add_page(const std::string& path, const std::string& body,
                const std::string& content_type = "text/html; charset=utf-8");
  void add_handler(const std::string& path, Handler handler);
  // A page titled `title` behind an HTTP Basic login as `user`/`password`.
  void add_login_page(const std::string& path, const std::string& user, const std::string& password,
                      const std::string& title);

  // How many requests reached `path`.
  int hits(const std::string& path) const;

  // Requests to `path` get no answer until release_held(): a load that hangs.
  void hold(const std::string& path);
  int held_count() const { return static_cast<int>(held_.size()); }
  void release_held();

private:
  void listen(SoupServerListenOptions options);
  static void dispatch(SoupServer*, SoupServerMessage*, const char* path, GHashTable*, gpointer self);

  owned::Object<SoupServer> server_;
  std::string base_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, int> hits_;
  std::vector<SoupServerMessage*> held_;
};

// A listening socket on 127.0.0.1 at a port no server of this run has had.
// The engine keeps what it learnt of a site (its address with the port) for
// the run: an HTTP/1.1 site's main loads wait on the connection it opens
// ahead of them, so a later server at an earlier one's port would be no new
// site to it, and where that server asks for a certificate, that connection
// waits for an answer nobody is asked for, and the load with it, for 10 s.
owned::Object<GSocket> socket_at_fresh_port();

// An HTML page with the given title and body.
std::string html_page(const std::string& title, const std::string& body = "");
