#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qm::platform {

// Where a test's requests go instead: the one certificate authority trusted besides the system's,
// and host names mapped to a loopback address ("example.test:443:127.0.0.1:40123"). The program
// never sets these.
struct HttpsTestRoutes {
  std::string ca_pem;
  std::vector<std::string> connect_to;
};

struct HttpsClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{10'000};  // name resolution and connecting
  std::chrono::milliseconds stall_timeout{10'000};    // no byte at all for this long ends a transfer
  std::size_t chunk_size = 16'384;
  std::optional<HttpsTestRoutes> test_routes;
  // The whole request, from connecting to the body's last byte; 0: no such limit.
  std::chrono::milliseconds total_timeout{0};
};

// A response's status line and the headers the program follows itself.
struct HttpsHead {
  long status = 0;
  std::optional<std::string> location;  // as sent, without surrounding white space
  std::optional<std::uint64_t> content_length;  // only when the header is a plain decimal number
};

// Receives the body chunk by chunk, with the response's head; answering false stops reading,
// which is no failure.
using HttpsBodySink = std::function<bool(const HttpsHead& head, ByteView chunk)>;

struct HttpsError {
  std::string text;
};

// What a POST sends: its content type and its body.
struct HttpsBody {
  std::string content_type;
  std::string data;
};

// A private HTTPS client: GET or POST over TLS on port 443 only, the certificate and host name always
// verified, no redirect followed (callers apply their own rules to `location`), no cookie engine,
// no credentials of any kind (no netrc, no authentication), the system's proxy settings from the
// environment. Any number of threads may use one client; each request has its own connection.
class HttpsClient {
 public:
  explicit HttpsClient(HttpsClientOptions options);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // `host` is a bare host name (no port, no user information) and `path` begins with "/"; other
  // values are refused before anything is sent. Bytes outside printable ASCII in the path are
  // sent percent-encoded. A `limit` above 0 bounds this request's whole time, as total_timeout
  // does every request's (the shorter of the two holds).
  std::expected<HttpsHead, HttpsError> get(std::string_view host, std::string_view path, const HttpsBodySink& sink,
                                           std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const;

  // A POST of `body` under the same rules as `get`.
  std::expected<HttpsHead, HttpsError> post(std::string_view host, std::string_view path, const HttpsBody& body,
                                            const HttpsBodySink& sink,
                                            std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const;

  // Ends every request under way with an error, and refuses later ones: the program is leaving.
  void cancel_all();

 private:
  std::expected<HttpsHead, HttpsError> request(std::string_view host, std::string_view path, const HttpsBody* body,
                                               const HttpsBodySink& sink, std::chrono::milliseconds limit) const;

  struct Options;
  std::unique_ptr<const Options> options_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace qm::platform
