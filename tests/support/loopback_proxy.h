#pragma once

#include <map>
#include <memory>
#include <string>

// An HTTP proxy on 127.0.0.1 that stands in for the name service: the
// engine's requests for the host names a test routes go to that test's own
// loopback servers, so that real-looking names ("почта.рф", "ya.ru") reach
// nothing but this machine. Plain http comes as absolute requests, https
// as CONNECT tunnels; both are passed on byte for byte.
class LoopbackProxy {
public:
  LoopbackProxy();
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;

  // `host`, in the ASCII form the network uses, is served over http by the
  // server at 127.0.0.1:`http_port` and over https by the one at
  // `https_port`; with https_port 0 the tunnel is closed as soon as it
  // opens, as by a host with nothing that speaks TLS on its https port.
  void route(const std::string& host, int http_port, int https_port);

  // https connections asked for `host` so far.
  int tunnels(const std::string& host) const;

  struct State;

private:
  std::shared_ptr<State> state_;
};
