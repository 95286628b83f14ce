/*
 * Serves test pages over http or https from the test's own main loop. Each constructor listens on
 * a socket from socket_at_fresh_port, after which a single catch-all handler, dispatch, counts a
 * request and looks its path up in a map of handlers. Pages, login pages and held paths are just
 * handlers of different kinds in that map. As requests are answered on the main loop, a test must
 * keep it running while it waits for a load.
 */
#include "support/loopback_server.h"

#include "base/owned.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <set>
#include <stdexcept>

LoopbackServer::LoopbackServer() : server_(soup_server_new(nullptr, nullptr))
{
  listen(SOUP_SERVER_LISTEN_IPV4_ONLY);
}

namespace {

// The clients' certificates are checked against the authorities this
// process trusts.
SoupServer* new_https_server(GTlsCertificate* certificate, GTlsAuthenticationMode client_certificates)
{
  const owned::Object<GTlsDatabase> trusted(g_tls_backend_get_default_database(g_tls_backend_get_default()));
  SoupServer* server = soup_server_new("tls-certificate", certificate, "tls-auth-mode", client_certificates,
                                       "tls-database", trusted.get(), nullptr);
  // The server asks its messages whether to take a client's certificate,
  // even one that passed the check, and takes none unless told.
  g_signal_connect(server, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer) {
    g_signal_connect(msg, "accept-certificate",
                     G_CALLBACK(+[](SoupServerMessage*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
                       // Any flag set, for an unknown authority or an expired certificate, say,
                       // means refusal.
                       return gboolean(errors == 0);
                     }),
                     nullptr);
  }), nullptr);
  return server;
}

}  // namespace

LoopbackServer::LoopbackServer(GTlsCertificate* certificate, GTlsAuthenticationMode client_certificates)
    : server_(new_https_server(certificate, client_certificates))
{
  listen(static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS));
}

namespace {

[[noreturn]] void fail(GError* error)
{
  // Takes over the error, which must not be null; its message is copied into the exception before
  // it is freed.
  throw std::runtime_error(std::string("loopback server: ") + owned::Error(error)->message);
}

}  // namespace

owned::Object<GSocket> socket_at_fresh_port()
{
  // Kept for the life of the process and never emptied, so a port stays used up even after its
  // server has gone.
  static std::set<int> taken;
  // Held until a fresh port comes, so that the system hands none of them out again.
  std::vector<owned::Object<GSocket>> refused;
  const owned::Object<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  const owned::Object<GSocketAddress> any_port(g_inet_socket_address_new(loopback.get(), 0));
  for (;;) {
    GError* error = nullptr;
    owned::Object<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error));
    // Binding to port 0 makes the system pick one; the local address read below tells which.
    if (!socket || !g_socket_bind(socket.get(), any_port.get(), FALSE, &error) ||
        !g_socket_listen(socket.get(), &error))
      fail(error);
    const owned::Object<GSocketAddress> bound(g_socket_get_local_address(socket.get(), &error));
    if (!bound)
      fail(error);
    // Say 40001 has been used before: insert reports false, the socket joins `refused` still
    // bound, and the next round must get another port. The refused ones close on return.
    if (taken.insert(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()))).second)
      return socket;
    refused.push_back(std::move(socket));
  }
}

void LoopbackServer::listen(SoupServerListenOptions options)
{
  GError* error = nullptr;
  const owned::Object<GSocket> socket = socket_at_fresh_port();
  // The socket is already bound to an IPv4 address, so only the https flag is passed on.
  if (!soup_server_listen_socket(server_.get(), socket.get(),
                                 static_cast<SoupServerListenOptions>(options & SOUP_SERVER_LISTEN_HTTPS), &error))
    fail(error);
  // There is one listening socket, so the first address is the only one.
  GSList* uris = soup_server_get_uris(server_.get());
  base_ = owned::take(g_uri_to_string(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (!base_.empty() && base_.back() == '/')
    base_.pop_back();
  // The null path takes in every request, so unknown paths reach dispatch as well. It holds a bare
  // `this`, which must not move while the server runs.
  soup_server_add_handler(server_.get(), nullptr, dispatch, this, nullptr);
}

namespace {

// Cuts this process's accepted connections on `port`, as a server going
// down would. Closing them the polite way waits on each one's TLS, and a
// client stalled in the middle of a handshake (over a certificate question,
// say) would keep that wait, and the test, going forever.
void cut_connections_on(int port)
{
  DIR* fds = opendir("/proc/self/fd");
  if (!fds)
    return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    // Leaves out the standard streams, "." and ".." (both read as 0) and the descriptor this very
    // listing uses.
    if (fd <= 2 || fd == dirfd(fds))
      continue;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    int listening = 0;
    socklen_t flag_length = sizeof listening;
    // Files and pipes fail getsockname. The port compared is the local one, so a client's end of
    // the same connection, should it be in this process, is left alone.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.ss_family != AF_INET ||
        ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port) != port)
      continue;
    // The listening socket is spared. The others are shut down but not closed, as their
    // descriptors still belong to the server's own objects.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) == 0 && !listening)
      shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

}  // namespace

LoopbackServer::~LoopbackServer()
{
  // Held requests are answered first, while the server they belong to is still there; only then
  // are connections cut and the server disconnected.
  release_held();
  if (soup_server_is_https(server_.get()))
    cut_connections_on(port());
  soup_server_disconnect(server_.get());
}

std::string LoopbackServer::url(const std::string& path) const
{
  return base_ + path;
}

int LoopbackServer::port() const
{
  // Reads the digits after the last colon, which works because base_ ends with the port.
  return std::stoi(base_.substr(base_.rfind(':') + 1));
}

void LoopbackServer::add_page(const std::string& path, const std::string& body,
                              const std::string& content_type)
{
  // The handler keeps copies of the texts, as it runs long after this call and once per request.
  add_handler(path, [body, content_type](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, content_type.c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
  });
}

void LoopbackServer::add_handler(const std::string& path, Handler handler)
{
  // Adding a path again replaces its handler but keeps its count of hits.
  handlers_[path] = std::move(handler);
}

int LoopbackServer::hits(const std::string& path) const
{
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void LoopbackServer::dispatch(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                              gpointer self)
{
  auto* server = static_cast<LoopbackServer*>(self);
  // Counted before the lookup, so requests that end in a 404 or a 401 are hits too.
  ++server->hits_[path];
  const auto it = server->handlers_.find(path);
  if (it == server->handlers_.end()) {
    soup_server_message_set_status(msg, 404, nullptr);
    return;
  }
  it->second(msg);
}

void LoopbackServer::add_login_page(const std::string& path, const std::string& user,
                                    const std::string& password, const std::string& title)
{
  const std::string pair = user + ":" + password;
  // The browser sends the pair in base64: user "a" with password "b" makes "a:b" and so "Basic
  // YTpi".
  const std::string expected =
      "Basic " + owned::take(g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
  add_handler(path, [expected, title](SoupServerMessage* msg) {
    const char* given = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
    // A first request usually brings no such header; it falls through to the 401, whose challenge
    // makes the engine ask for a login. A wrong pair gets the same answer.
    if (given && expected == given) {
      const std::string page = html_page(title);
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
      return;
    }
    soup_server_message_set_status(msg, 401, nullptr);
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "WWW-Authenticate",
                                "Basic realm=\"Закрытый раздел\"");
  });
}

std::string html_page(const std::string& title, const std::string& body)
{
  // Both texts go in as they are, so they may hold markup, and a literal "<" must come already
  // escaped.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body>" + body + "</body></html>";
}

void LoopbackServer::hold(const std::string& path)
{
  add_handler(path, [this](SoupServerMessage* msg) {
    // Without the pause the server would answer as soon as the handler returned.
    soup_server_message_pause(msg);
    held_.push_back(msg);
  });
}

void LoopbackServer::release_held()
{
  for (SoupServerMessage* msg : held_) {
    // The answer is a 200 with an empty body.
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_unpause(msg);
  }
  // Makes a second call harmless, such as the destructor's after a test's own. The path stays held
  // for later requests.
  held_.clear();
}
