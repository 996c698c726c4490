#include "platform/updates/https_update_server.h"

namespace qm::platform {

namespace {

UpdateResponseHead update_head(const HttpsHead& head) { return {head.status, head.content_length}; }

}  // namespace

HttpsClientOptions update_client_options(std::string_view version, std::optional<HttpsTestRoutes> test_routes) {
  HttpsClientOptions options;
  options.user_agent = "Quillmere/" + std::string(version);
  options.total_timeout = kUpdateRequestLimit;
  // Packages are large: bigger reads cost fewer hand-overs, and progress still moves by whole percents.
  options.chunk_size = 65'536;
  options.test_routes = std::move(test_routes);
  return options;
}

HttpsUpdateServer::HttpsUpdateServer(std::shared_ptr<const HttpsClient> client) : client_(std::move(client)) {}

std::expected<UpdateResponseHead, std::string> HttpsUpdateServer::get(const HttpsTarget& target,
                                                                      const UpdateBodySink& sink) {
  auto head = client_->get(target.host, target.path, [&sink](const HttpsHead& response, ByteView chunk) {
    return sink(update_head(response), chunk);
  });
  if (!head) return std::unexpected(std::move(head.error().text));
  return update_head(*head);
}

}  // namespace qm::platform
