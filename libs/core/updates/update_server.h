#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/updates/https_url.h"

namespace qm {

// A response's status and announced length, as the update road reads them.
struct UpdateResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // a valid Content-Length header, else none
};

// Takes the body chunk by chunk with the response's head; answering false stops the transfer,
// which the server then reports as no failure.
using UpdateBodySink = std::function<bool(const UpdateResponseHead& head, ByteView chunk)>;

// The port to the update server: one HTTPS GET with its time limit (30 s a request, the whole
// transfer included), the certificate verified, no redirect followed. Errors are the client's
// texts. Implemented over the program's HTTPS client by the platform; any thread, blocking.
class UpdateServer {
 public:
  virtual ~UpdateServer() = default;
  virtual std::expected<UpdateResponseHead, std::string> get(const HttpsTarget& target, const UpdateBodySink& sink) = 0;
};

// The port that starts a verified package's installer: it keeps the package in a new file only
// the user may open and run and starts it in the passive install mode; the caller ends the
// program afterwards. Errors are the system's texts.
class InstallerStart {
 public:
  virtual ~InstallerStart() = default;
  virtual std::expected<void, std::string> start_installer(ByteView package, std::string_view version) = 0;
};

}  // namespace qm
