#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/updates/update_server.h"
#include "platform/https_client/https_client.h"

namespace qm::platform {

// The limit on each request to the update server, the package download included.
inline constexpr std::chrono::milliseconds kUpdateRequestLimit{30'000};

// The update server's client: the program's HTTPS client with the limit of a whole request and the
// program's name as its user agent; `test_routes` only in tests.
HttpsClientOptions update_client_options(std::string_view version, std::optional<HttpsTestRoutes> test_routes = {});

// The updater's port to the update server over the program's HTTPS client: one GET each, the
// certificate verified, no redirect followed, the status and the announced length handed on.
class HttpsUpdateServer final : public UpdateServer {
 public:
  explicit HttpsUpdateServer(std::shared_ptr<const HttpsClient> client);

  std::expected<UpdateResponseHead, std::string> get(const HttpsTarget& target, const UpdateBodySink& sink) override;

 private:
  std::shared_ptr<const HttpsClient> client_;
};

}  // namespace qm::platform
