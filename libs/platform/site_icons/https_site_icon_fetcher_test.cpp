#include "platform/site_icons/https_site_icon_fetcher.h"

#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"
#include "platform/https_client/testing/loopback_https_server.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

using testing::LoopbackHttpsServer;
using testing::ServedReply;

const std::string kPng = [] {
  const Bytes png = *encode_png(1, 1, Bytes{9, 9, 9, 255});
  return std::string(png.begin(), png.end());
}();
// One directory entry, its picture the PNG above.
const std::string kIco = [] {
  std::string ico("\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x01\x00\x20\x00", 14);
  const std::uint32_t length = static_cast<std::uint32_t>(kPng.size()), offset = 22;
  for (std::uint32_t field : {length, offset})
    for (int i = 0; i < 4; ++i) ico += static_cast<char>(field >> (8 * i) & 0xFF);
  return ico + kPng;
}();

ServedReply ok(std::string body) { return {200, {}, std::move(body), ServedReply::Body::kWhole}; }
ServedReply status(int code) { return {code, {}, "", ServedReply::Body::kWhole}; }
ServedReply moved(std::string location, int code = 302) {
  return {code, {{"Location", std::move(location)}}, "", ServedReply::Body::kWhole};
}

// Websites on one loopback server, by host and path; everything else is 404. Every reply sets
// a cookie, which no request may send back.
class SiteIconFetcherTest : public ::testing::Test {
 protected:
  SiteIconFetcherTest() {
    server_.set_handler([this](const testing::SeenRequest& request) {
      std::lock_guard lock(mutex_);
      auto it = site_.find(request.host + " " + request.path);
      ServedReply reply = it == site_.end() ? status(404) : it->second;
      reply.headers.emplace_back("Set-Cookie", "visitor=1; Path=/; Secure");
      return reply;
    });
  }
  ~SiteIconFetcherTest() override {
    for (const auto& request : server_.requests()) EXPECT_FALSE(request.has_header("cookie")) << request.path;
  }
  void serve(const std::string& host_and_path, ServedReply reply) {
    std::lock_guard lock(mutex_);
    site_[host_and_path] = std::move(reply);
  }
  FetchOutcome fetch(std::string_view host = "example.test") { return fetcher_.fetch_site_icon(host); }
  static FetchOutcome picture(const std::string& body) { return Bytes(body.begin(), body.end()); }
  std::vector<std::string> asked() const { return server_.request_lines(); }

  qm::testing::LogCapture log_;
  LoopbackHttpsServer server_{{"example.test", "www.example.test", "cdn.example.test", "elsewhere.test"}};
  HttpsSiteIconFetcher fetcher_{[this] {
    HttpsClientOptions options = site_icon_client_options();
    options.test_routes = server_.routes();
    return options;
  }()};
  std::mutex mutex_;
  std::map<std::string, ServedReply> site_;
};

TEST_F(SiteIconFetcherTest, AFaviconThatIsAPictureNeedsNoHomePage) {
  serve("example.test /favicon.ico", ok(kPng));
  EXPECT_EQ(fetch(), picture(kPng));
  EXPECT_EQ(asked(), (std::vector<std::string>{"example.test /favicon.ico"}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  bool agent = false;
  for (const auto& [name, value] : requests[0].headers) agent = agent || (name == "user-agent" && value == "Quillmere");
  EXPECT_TRUE(agent);
}

TEST_F(SiteIconFetcherTest, TheHomePagesIconLinksInOrder) {
  serve("example.test /", ok(R"(<html><head>
      <link rel="apple-touch-icon" href="/touch.png">
      <link rel="icon" type="image/svg+xml" href="/vector.png">
      <link rel="icon" href="/vector.svg?v=3">
      <link rel="shortcut icon" href="/missing.ico">
      <link rel="icon" href="http://example.test/plain.png">
      <link rel="icon" href="https://elsewhere.test/foreign.png">
      </head><body>)"));
  serve("example.test /touch.png", ok(kPng));
  EXPECT_EQ(fetch(), picture(kPng));
  EXPECT_EQ(asked(), (std::vector<std::string>{"example.test /favicon.ico", "example.test /",
                                               "example.test /missing.ico", "example.test /touch.png"}));
}

TEST_F(SiteIconFetcherTest, RelativeLinksResolveAgainstWhereThePageEnded) {
  serve("www.example.test /favicon.ico", ok("<html>not an icon</html>"));
  serve("www.example.test /", moved("/dir/sub/index.html"));
  serve("www.example.test /dir/sub/index.html",
        ok(R"(<head><link rel=icon href="../a/./b.ico"><link rel=icon href="https://example.test:443/c.ico">)"
           R"(<link rel=icon href="https://cdn.example.test:8443/d.ico"></head>)"));
  serve("example.test /c.ico", ok(kIco));
  EXPECT_EQ(fetch("www.example.test"), picture(kIco));
  EXPECT_EQ(asked(), (std::vector<std::string>{"www.example.test /favicon.ico", "www.example.test /",
                                               "www.example.test /dir/sub/index.html", "www.example.test /dir/a/b.ico",
                                               "example.test /c.ico"}));
}

TEST_F(SiteIconFetcherTest, RedirectsAreFollowedTwiceWithinTheWebsite) {
  serve("example.test /favicon.ico", moved("https://www.example.test/one", 301));
  serve("www.example.test /one", moved("/two", 308));
  serve("www.example.test /two", ok(kPng));
  EXPECT_EQ(fetch(), picture(kPng));

  // A third redirect is nothing, and the home page is tried.
  serve("www.example.test /two", moved("https://cdn.example.test/three", 307));
  serve("cdn.example.test /three", ok(kPng));
  serve("example.test /", ok("<head></head>"));
  EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{}));
  const auto lines = asked();
  EXPECT_EQ(lines.back(), "example.test /");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "cdn.example.test /three"), 0);
}

TEST_F(SiteIconFetcherTest, RefusedRedirectsAreNothing) {
  const std::string long_location = "/" + std::string(2'047, 'a');
  const struct {
    std::string what;
    ServedReply favicon;
  } cases[] = {
      {"to another site", moved("https://elsewhere.test/favicon.ico")},
      {"to plain http", moved("http://example.test/favicon.ico")},
      {"to another port", moved("https://example.test:8443/favicon.ico")},
      {"without a location", status(302)},
      {"a location of 2,048 units", moved(long_location)},
      {"a location that is not UTF-8", moved("/fav\xff.ico")},
  };
  serve("example.test /fav\xef\xbf\xbd.ico", ok(kPng));
  for (const auto& c : cases) {
    serve("example.test /favicon.ico", c.favicon);
    EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{})) << c.what;
    EXPECT_EQ(asked().back(), "example.test /") << c.what;
  }
  for (const auto& line : asked()) EXPECT_FALSE(line.starts_with("elsewhere.test")) << line;
}

TEST_F(SiteIconFetcherTest, StatusesThatFailAndStatusesThatAreNothing) {
  const struct {
    int favicon;
    FetchOutcome outcome;
    bool home_page;
  } cases[] = {
      {503, FetchFailure{}, false}, {500, FetchFailure{}, false}, {429, FetchFailure{}, false},
      {408, FetchFailure{}, false}, {404, FetchNothing{}, true},  {304, FetchNothing{}, true},
      {403, FetchNothing{}, true},
  };
  for (const auto& c : cases) {
    serve("example.test /favicon.ico", status(c.favicon));
    const std::size_t before = asked().size();
    EXPECT_EQ(fetch(), c.outcome) << c.favicon;
    EXPECT_EQ(asked().size() - before, c.home_page ? 2u : 1u) << c.favicon;
  }
  // The home page failing fails the fetch; an icon link failing too, unless another is a picture.
  serve("example.test /favicon.ico", status(404));
  serve("example.test /", status(502));
  EXPECT_EQ(fetch(), FetchOutcome(FetchFailure{}));
  serve("example.test /", ok("<link rel=icon href=/a.ico><link rel=icon href=/b.ico>"));
  serve("example.test /a.ico", status(503));
  EXPECT_EQ(fetch(), FetchOutcome(FetchFailure{}));
  serve("example.test /b.ico", ok(kIco));
  EXPECT_EQ(fetch(), picture(kIco));
}

TEST_F(SiteIconFetcherTest, BodiesPastTheirLimits) {
  serve("example.test /favicon.ico", ok(std::string(8, '\x89') + std::string(262'137, 'x')));
  serve("example.test /", ok("<head></head>"));
  EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{}));  // 262,145 bytes

  std::string largest = kPng + std::string(262'144 - kPng.size(), 'x');
  serve("example.test /favicon.ico", ok(largest));
  EXPECT_EQ(fetch(), picture(largest));

  serve("example.test /favicon.ico", {200, {}, kPng, ServedReply::Body::kEndless});
  EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{}));
  serve("example.test /favicon.ico", {200, {}, kPng, ServedReply::Body::kLyingLength});
  EXPECT_EQ(fetch(), FetchOutcome(FetchFailure{}));

  // A page is searched in its first 64 KiB only, however long it is.
  serve("example.test /favicon.ico", status(404));
  std::string page = "<html><head><link rel=icon href=/early.ico>" + std::string(70'000, ' ') +
                     "<link rel=icon href=/late.ico></head>";
  serve("example.test /", ok(page));
  serve("example.test /early.ico", status(404));
  serve("example.test /late.ico", ok(kIco));
  EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{}));
  serve("example.test /", {200, {}, "<head><link rel=icon href=/late.ico>", ServedReply::Body::kEndless});
  EXPECT_EQ(fetch(), picture(kIco));
  const FetchResponse cut = fetcher_.fetch_site_icon_request("example.test", "example.test", "/", true);
  ASSERT_TRUE(std::holds_alternative<Bytes>(cut.body));
  EXPECT_EQ(std::get<Bytes>(cut.body).size(), 65'536u);
}

TEST_F(SiteIconFetcherTest, ASlowSiteEndsAtItsWholeLimitAndTheNextSiteIsFetched) {
  // Two bytes each 100 ms stay above the stall rule; the limit counts all of a site's requests.
  constexpr std::chrono::milliseconds kLimit{1'500};
  HttpsClientOptions options = site_icon_client_options();
  options.test_routes = server_.routes();
  HttpsSiteIconFetcher limited(options, kLimit);
  serve("example.test /favicon.ico", status(404));
  serve("example.test /", {200, {}, "<html><body>", ServedReply::Body::kDripped});
  serve("elsewhere.test /favicon.ico", ok(kPng));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(limited.fetch_site_icon("example.test"), FetchOutcome(FetchFailure{}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, kLimit - std::chrono::milliseconds(50));
  EXPECT_LT(took, std::chrono::seconds(10));  // the server drips for a minute
  EXPECT_TRUE(log_.has(spdlog::level::info,
                       "the website symbol of example.test was not fetched within 1500 ms; trying the next website"));
  EXPECT_EQ(limited.fetch_site_icon("elsewhere.test"), picture(kPng));
  EXPECT_EQ(asked(), (std::vector<std::string>{"example.test /favicon.ico", "example.test /",
                                               "elsewhere.test /favicon.ico"}));
}

TEST_F(SiteIconFetcherTest, PagesThatAreNoPages) {
  serve("example.test /favicon.ico", status(404));
  using namespace std::string_literals;
  const std::string cases[] = {
      "<head>\xff\xfe\0\0<link rel=icon href=/a.ico"s,
      "<link rel=\"icon\" href=\"javascript:fetch('/a.ico')\">",
      "<link rel='icon' href='/a.ico",
      "<html><head><title>no icons</title></head>",
      "",
  };
  serve("example.test /a.ico", ok(kIco));
  for (const std::string& page : cases) {
    serve("example.test /", ok(page));
    EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{})) << page;
  }
  std::string many = "<head>";
  for (int i = 0; i < 10'000; ++i) many += "<link rel=icon href=/i" + std::to_string(i) + ".ico>";
  serve("example.test /", ok(many.substr(0, 65'000)));
  const std::size_t before = asked().size();
  EXPECT_EQ(fetch(), FetchOutcome(FetchNothing{}));
  EXPECT_EQ(asked().size() - before, 2u + 3u);  // the favicon, the page, three links
}

}  // namespace
}  // namespace qm::platform
