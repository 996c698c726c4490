#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/https_client/https_client.h"

namespace qm::platform::testing {

// One request as the server read it.
struct SeenRequest {
  std::string method;
  std::string host;  // the Host header
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;  // as long as its Content-Length says
  bool has_header(std::string_view name) const;
};

struct ServedReply {
  enum class Body {
    kWhole,        // Content-Length, then the body
    kLyingLength,  // a Content-Length larger than the body, then the connection closes
    kEndless,      // the body again and again until the client goes (at most 8 MiB)
    kStalled,      // a Content-Length larger than the body, then nothing more until the client goes
    kDripped,      // a Content-Length of 1 MiB, then the body 2 bytes each 100 ms until the client goes
                   // (at most a minute): slow, but never stalled
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Body mode = Body::kWhole;
};

using ServedHandler = std::function<ServedReply(const SeenRequest&)>;

// A real HTTPS server on 127.0.0.1 with a certificate authority made for this run: its
// certificate names the given hosts, and routes() sends a client's requests for them here. One
// connection at a time, each closed after its response.
class LoopbackHttpsServer {
 public:
  explicit LoopbackHttpsServer(std::vector<std::string> names);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  void set_handler(ServedHandler handler);
  std::uint16_t port() const;
  const std::string& ca_pem() const;
  // The CA and every name mapped to this server, for HttpsClientOptions::test_routes.
  HttpsTestRoutes routes() const;
  std::vector<SeenRequest> requests() const;
  // "host path" of every request, in order.
  std::vector<std::string> request_lines() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::platform::testing
