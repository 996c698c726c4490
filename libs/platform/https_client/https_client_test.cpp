#include "platform/https_client/https_client.h"

#include <gtest/gtest.h>

#include "platform/https_client/testing/loopback_https_server.h"

namespace qm::platform {
namespace {

using testing::LoopbackHttpsServer;
using testing::ServedReply;

class HttpsClientTest : public ::testing::Test {
 protected:
  HttpsClient client_for(const LoopbackHttpsServer& server) {
    return HttpsClient({"Quillmere", std::chrono::milliseconds(10'000), std::chrono::milliseconds(10'000), 16'384,
                        server.routes()});
  }
  // The whole body of a GET, or the error's text.
  std::pair<std::expected<HttpsHead, HttpsError>, std::string> fetch(const HttpsClient& client, std::string_view host,
                                                                      std::string_view path,
                                                                      std::size_t stop_after = SIZE_MAX) {
    std::string body;
    auto head = client.get(host, path, [&](const HttpsHead&, ByteView chunk) {
      body.append(chunk.begin(), chunk.end());
      return body.size() < stop_after;
    });
    return {std::move(head), std::move(body)};
  }

  LoopbackHttpsServer server_{{"site.test", "other.test"}};
  HttpsClient client_ = client_for(server_);
};

TEST_F(HttpsClientTest, GetsTheBodyAndSendsTheUserAgent) {
  server_.set_handler([](const testing::SeenRequest& request) {
    return ServedReply{200, {}, "hello " + request.path, ServedReply::Body::kWhole};
  });
  auto [head, body] = fetch(client_, "site.test", "/a/b?c=d");
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(body, "hello /a/b?c=d");
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto seen = server_.requests()[0];
  EXPECT_EQ(seen.host, "site.test");
  bool agent = false;
  for (const auto& [name, value] : seen.headers) agent = agent || (name == "user-agent" && value == "Quillmere");
  EXPECT_TRUE(agent);
}

TEST_F(HttpsClientTest, NoRedirectIsFollowedAndNoCookieOrCredentialIsSent) {
  server_.set_handler([](const testing::SeenRequest& request) {
    if (request.path == "/moved")
      return ServedReply{302,
                         {{"Location", "  https://other.test/there  "}, {"Set-Cookie", "session=1; Path=/"},
                          {"WWW-Authenticate", "Basic realm=\"x\""}},
                         "",
                         ServedReply::Body::kWhole};
    return ServedReply{401, {{"Set-Cookie", "second=2"}, {"WWW-Authenticate", "Basic realm=\"x\""}}, "no",
                       ServedReply::Body::kWhole};
  });
  auto [head, body] = fetch(client_, "site.test", "/moved");
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->status, 302);
  EXPECT_EQ(head->location, "https://other.test/there");
  ASSERT_TRUE(fetch(client_, "site.test", "/again").first);
  ASSERT_TRUE(fetch(client_, "site.test", "/moved").first);
  EXPECT_EQ(server_.request_lines(),
            (std::vector<std::string>{"site.test /moved", "site.test /again", "site.test /moved"}));
  for (const auto& request : server_.requests()) {
    EXPECT_FALSE(request.has_header("cookie")) << request.path;
    EXPECT_FALSE(request.has_header("authorization")) << request.path;
  }
}

TEST_F(HttpsClientTest, TheCertificateIsAlwaysVerified) {
  // A server whose authority the client does not trust, and a name its certificate lacks.
  LoopbackHttpsServer stranger({"site.test"});
  HttpsTestRoutes routes = stranger.routes();
  routes.ca_pem = server_.ca_pem();
  HttpsClient wrong_authority({"Quillmere", std::chrono::milliseconds(10'000), std::chrono::milliseconds(10'000),
                               16'384, routes});
  auto untrusted = fetch(wrong_authority, "site.test", "/").first;
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().text.find("SSL"), std::string::npos) << untrusted.error().text;
  EXPECT_TRUE(stranger.requests().empty());

  HttpsTestRoutes unnamed = server_.routes();
  unnamed.connect_to.push_back("unnamed.test:443:127.0.0.1:" + std::to_string(server_.port()));
  HttpsClient mismatch({"Quillmere", std::chrono::milliseconds(10'000), std::chrono::milliseconds(10'000), 16'384,
                        unnamed});
  EXPECT_FALSE(fetch(mismatch, "unnamed.test", "/").first);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpsClientTest, BadRequestsAndCutBodies) {
  server_.set_handler([](const testing::SeenRequest& request) {
    if (request.path == "/lying") return ServedReply{200, {}, "short", ServedReply::Body::kLyingLength};
    return ServedReply{200, {}, std::string(1000, 'e'), ServedReply::Body::kEndless};
  });
  for (std::string_view host : {"", "site.test:8443", "user@site.test", "site.test/x", "site test"})
    EXPECT_FALSE(client_.get(host, "/", [](const HttpsHead&, ByteView) { return true; })) << host;
  EXPECT_FALSE(client_.get("site.test", "relative", [](const HttpsHead&, ByteView) { return true; }));
  EXPECT_TRUE(server_.requests().empty());

  EXPECT_FALSE(fetch(client_, "site.test", "/lying").first);
  // The sink stops an endless body: no failure, and no more than a chunk past the stop.
  auto [head, body] = fetch(client_, "site.test", "/endless", 50'000);
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_GE(body.size(), 50'000u);
  EXPECT_LT(body.size(), 50'000u + 16'384u + 1000u);

  client_.cancel_all();
  EXPECT_FALSE(fetch(client_, "site.test", "/").first);
}

TEST_F(HttpsClientTest, TheAnnouncedLengthIsHandedOnOnlyWhenItIsANumber) {
  const struct {
    const char* path;
    std::vector<std::pair<std::string, std::string>> headers;
    ServedReply::Body mode;
    std::optional<std::uint64_t> length;
  } rows[] = {
      {"/whole", {}, ServedReply::Body::kWhole, 5},
      {"/none", {}, ServedReply::Body::kEndless, std::nullopt},
      {"/signed", {{"Content-Length", "+5"}}, ServedReply::Body::kEndless, std::nullopt},
      {"/huge", {{"Content-Length", "99999999999999999999"}}, ServedReply::Body::kEndless, std::nullopt},
  };
  for (const auto& row : rows) {
    server_.set_handler([&row](const testing::SeenRequest&) {
      return ServedReply{200, row.headers, "hello", row.mode};
    });
    std::vector<std::optional<std::uint64_t>> seen;
    auto head = client_.get("site.test", row.path, [&](const HttpsHead& response, ByteView) {
      seen.push_back(response.content_length);
      return false;
    });
    ASSERT_TRUE(head) << row.path << ": " << head.error().text;
    ASSERT_FALSE(seen.empty()) << row.path;
    EXPECT_EQ(seen.front(), row.length) << row.path;
    EXPECT_EQ(head->content_length, row.length) << row.path;
  }
}

// A server that sends part of its body and then nothing: the whole request's limit ends it, though
// the connection never goes quiet for the stall limit.
TEST_F(HttpsClientTest, ARequestEndsAtItsTotalTimeLimit) {
  server_.set_handler([](const testing::SeenRequest&) {
    return ServedReply{200, {}, "part of it", ServedReply::Body::kStalled};
  });
  HttpsClientOptions options{"Quillmere", std::chrono::milliseconds(10'000), std::chrono::milliseconds(60'000), 16'384,
                             server_.routes()};
  options.total_timeout = std::chrono::milliseconds(700);
  const HttpsClient limited(options);
  const auto started = std::chrono::steady_clock::now();
  auto [head, body] = fetch(limited, "site.test", "/stalled");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().text.find("Timeout"), std::string::npos) << head.error().text;
  EXPECT_EQ(body, "part of it");
  // libcurl reads the same monotonic clock as steady_clock, but its milliseconds between two
  // instants add the microseconds' difference divided toward zero: when the later instant's
  // microseconds are the smaller, that rounds up, so its 700 ms ends after more than 699 ms.
  EXPECT_GE(took, std::chrono::milliseconds(699));
  EXPECT_LT(took, std::chrono::seconds(10)) << "not the stall limit";
}

}  // namespace
}  // namespace qm::platform
