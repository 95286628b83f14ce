/*
 * Accepts proxy connections on the main loop and joins each to the local server that its host is
 * routed to. A connection becomes a Client, whose request head read_head gathers piece by piece;
 * pass_on then picks the route from the first line and splice carries the bytes from there. Hosts
 * without a route get a 502, so nothing leaves the machine. The routes and counters sit in a
 * shared State, which the proxy, its service's handler and each waiting Client keep alive
 * together.
 */
#include "support/loopback_proxy.h"

#include <gio/gio.h>

#include <stdexcept>

struct LoopbackProxy::State {
  struct Route {
    int http_port = 0;
    int https_port = 0;
  };
  GSocketService* service = nullptr;
  // Shared by the pending reads and splices, so one cancel in the proxy's destructor ends them
  // all.
  GCancellable* cancellable = g_cancellable_new();
  int port = 0;
  std::map<std::string, Route> routes;
  std::map<std::string, int> tunnels;

  ~State() { g_object_unref(cancellable); }
};

namespace {

// One client connection, until its request head has come and it is passed on.
struct Client {
  // Keeps the state alive for a read whose callback runs after the proxy is gone.
  std::shared_ptr<LoopbackProxy::State> state;
  GIOStream* stream;
  std::string head;
  char buffer[4096];
};

// For a client that was not spliced: from splice on, its stream belongs to someone else.
void close_client(Client* client)
{
  g_io_stream_close(client->stream, nullptr, nullptr);
  g_object_unref(client->stream);
  delete client;
}

void write_to(GIOStream* stream, const std::string& text)
{
  // A failed write is not reported; the broken stream shows it to whatever uses it next.
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), text.data(), text.size(), nullptr, nullptr,
                            nullptr);
}

GIOStream* connect_to(int port)
{
  GSocketClient* connector = g_socket_client_new();
  // This blocks the main loop, yet the server may run on that same loop: the kernel completes the
  // connection from the listening socket's queue before the server accepts it.
  GSocketConnection* connection = g_socket_client_connect_to_host(connector, "127.0.0.1", port, nullptr, nullptr);
  g_object_unref(connector);
  return connection ? G_IO_STREAM(connection) : nullptr;
}

// The two streams pass bytes both ways until either side closes.
void splice(Client* client, GIOStream* server)
{
  // Cancelling ends the splice as well, and the callback runs in either case, so the streams are
  // released exactly once.
  g_io_stream_splice_async(
      client->stream, server,
      static_cast<GIOStreamSpliceFlags>(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2),
      G_PRIORITY_DEFAULT, client->state->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* ends = static_cast<std::pair<GIOStream*, GIOStream*>*>(data);
        g_io_stream_splice_finish(result, nullptr);
        g_object_unref(ends->first);
        g_object_unref(ends->second);
        delete ends;
      },
      new std::pair<GIOStream*, GIOStream*>(client->stream, server));
  // Only the record goes; the stream's reference has moved to the pair above.
  delete client;
}

// Called once the head holds its closing blank line, and takes the client over: each way out
// either closes or splices it.
void pass_on(Client* client)
{
  LoopbackProxy::State& state = *client->state;
  const std::string line = client->head.substr(0, client->head.find("\r\n"));
  const size_t space = line.find(' ');
  const std::string method = line.substr(0, space);
  const std::string target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  std::string host;
  if (method == "CONNECT") {
    // A CONNECT target is host and port, as in "ya.ru:443"; the part from the last colon is
    // dropped.
    host = target.substr(0, target.rfind(':'));
  } else {
    const size_t start = target.find("//") + 2;
    host = target.substr(start, target.find_first_of(":/", start) - start);
  }
  const auto route = state.routes.find(host);
  if (route == state.routes.end()) {
    write_to(client->stream, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close_client(client);
    return;
  }
  if (method != "CONNECT") {
    GIOStream* server = connect_to(route->second.http_port);
    if (!server) {
      close_client(client);
      return;
    }
    write_to(server, client->head);
    splice(client, server);
    return;
  }
  // Counted before connecting, so a tunnel that is closed at once counts too, but one to a host
  // without a route does not.
  ++state.tunnels[host];
  GIOStream* server = route->second.https_port ? connect_to(route->second.https_port) : nullptr;
  // Sent even with no server behind it: the client sees the tunnel open and then break, not a
  // refusal by the proxy.
  write_to(client->stream, "HTTP/1.1 200 Connection established\r\n\r\n");
  if (!server) {
    close_client(client);
    return;
  }
  // The client may have sent its first tunnel bytes along with the head; they were read with it
  // and must go ahead of the splice.
  write_to(server, client->head.substr(client->head.find("\r\n\r\n") + 4));
  splice(client, server);
}

void read_head(Client* client)
{
  g_input_stream_read_async(
      g_io_stream_get_input_stream(client->stream), client->buffer, sizeof client->buffer, G_PRIORITY_DEFAULT,
      client->state->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* client = static_cast<Client*>(data);
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        // Zero is the client's hanging up, less is an error or the cancel. The second check
        // catches a read that had succeeded just before the proxy went.
        if (n <= 0 || g_cancellable_is_cancelled(client->state->cancellable)) {
          close_client(client);
          return;
        }
        client->head.append(client->buffer, n);
        // A head may come in several reads, so the search covers all the text so far, not just the
        // new piece.
        if (client->head.find("\r\n\r\n") == std::string::npos)
          read_head(client);
        else
          pass_on(client);
      },
      client);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
  auto* state = static_cast<std::shared_ptr<LoopbackProxy::State>*>(data);
  // The service lets go of the connection after this handler, so the client takes a reference of
  // its own.
  read_head(new Client{*state, G_IO_STREAM(g_object_ref(connection)), {}, {}});
  return TRUE;
}

}  // namespace

LoopbackProxy::LoopbackProxy() : state_(std::make_shared<State>())
{
  state_->service = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose; `bound` tells which port it was.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(state_->service), address,
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                                       &bound, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!listening) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("loopback proxy: " + message);
  }
  state_->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // The service's handler holds the state; connections still open when the
  // proxy goes hold it too.
  g_signal_connect_data(state_->service, "incoming", G_CALLBACK(on_incoming),
                        new std::shared_ptr<State>(state_),
                        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); },
                        GConnectFlags(0));
  g_socket_service_start(state_->service);
}

LoopbackProxy::~LoopbackProxy()
{
  // The cancelled operations finish later, on the main loop, with the state their clients hold.
  // Releasing the service below drops its handler's share.
  g_cancellable_cancel(state_->cancellable);
  g_socket_service_stop(state_->service);
  g_socket_listener_close(G_SOCKET_LISTENER(state_->service));
  g_object_unref(state_->service);
}

std::string LoopbackProxy::url() const
{
  return "http://127.0.0.1:" + std::to_string(state_->port);
}

void LoopbackProxy::route(const std::string& host, int http_port, int https_port)
{
  // A second call for the same host replaces its route, for requests still to come.
  state_->routes[host] = {http_port, https_port};
}

int LoopbackProxy::tunnels(const std::string& host) const
{
  const auto it = state_->tunnels.find(host);
  return it == state_->tunnels.end() ? 0 : it->second;
}
