#include "platform/updates/https_update_server.h"

#include <gtest/gtest.h>

#include "core/updates/testing/update_signing.h"
#include "core/updates/updater.h"
#include "platform/https_client/testing/loopback_https_server.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpsServer;
using testing::SeenRequest;
using testing::ServedReply;

constexpr const char* kManifestPath = "/beta/latest.json";
constexpr const char* kPackagePath = "/quillmere-1.9.0.bin";

std::string package_of(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 131 + 7);
  return out;
}

ByteView bytes_of(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// The updater over the program's HTTPS client against a real TLS server on 127.0.0.1, whose
// certificate authority is made for the test; the release is signed by a key made for it too.
class HttpsUpdateServerTest : public ::testing::Test {
 protected:
  HttpsUpdateServerTest() {
    server_.set_handler([this](const SeenRequest& request) { return serve(request); });
  }

  Updater updater(std::optional<HttpsTestRoutes> routes = {}, std::chrono::milliseconds limit = kUpdateRequestLimit,
                  std::uint64_t cap = kMaxPackageBytes) {
    HttpsClientOptions options = update_client_options("1.8.0", routes ? routes : server_.routes());
    options.total_timeout = limit;
    UpdaterConfig config;
    config.manifest_url = std::string("https://updates.test") + kManifestPath;
    config.running_version = "1.8.0";
    config.public_key = signer_.public_key_file();
    config.max_package_bytes = cap;
    return Updater(config, std::make_shared<HttpsUpdateServer>(std::make_shared<const HttpsClient>(options)), nullptr);
  }

  std::string manifest(const std::string& version, const std::string& signature) const {
    return R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":"https://updates.test)" +
           kPackagePath + R"(","signature":")" + signature + R"("}}})";
  }

  ServedReply serve(const SeenRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.path == kManifestPath) return manifest_reply_;
    if (request.path == kPackagePath) return package_reply_;
    return ServedReply{404, {}, "not here", ServedReply::Body::kWhole};
  }

  void offer(const std::string& package, ServedReply::Body mode = ServedReply::Body::kWhole) {
    std::lock_guard lock(mutex_);
    manifest_reply_ = {200, {}, manifest("1.9.0", signer_.sign("1.9.0", bytes_of(package))), ServedReply::Body::kWhole};
    package_reply_ = {200, {}, package, mode};
  }
  void serve_manifest(ServedReply reply) {
    std::lock_guard lock(mutex_);
    manifest_reply_ = std::move(reply);
  }
  void serve_package(ServedReply reply) {
    std::lock_guard lock(mutex_);
    package_reply_ = std::move(reply);
  }

  ManifestRelease release() const {
    return {"1.9.0", std::string("https://updates.test") + kPackagePath, signer_.sign("1.9.0", bytes_of(package_))};
  }

  // The download's outcome, with every progress report it made.
  std::expected<Bytes, std::string> download(const Updater& with, const ManifestRelease& of) {
    progress_.clear();
    return with.download(of, [this](std::uint64_t received, std::optional<std::uint64_t> expected) {
      progress_.emplace_back(received, expected);
    });
  }

  LoopbackHttpsServer server_{{"updates.test"}};
  ::qm::testing::UpdateSigningKey signer_ = ::qm::testing::UpdateSigningKey::generate();
  std::string package_ = package_of(300'000);
  std::mutex mutex_;
  ServedReply manifest_reply_{404, {}, "", ServedReply::Body::kWhole};
  ServedReply package_reply_{404, {}, "", ServedReply::Body::kWhole};
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress_;
};

TEST_F(HttpsUpdateServerTest, ChecksAndDownloadsASignedReleaseWithItsAnnouncedLength) {
  offer(package_);
  const Updater over_tls = updater();
  auto answer = over_tls.check();
  ASSERT_TRUE(answer) << answer.error();
  const auto* offered = std::get_if<ManifestRelease>(&*answer);
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(offered->version, "1.9.0");
  auto package = download(over_tls, *offered);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(std::string(package->begin(), package->end()), package_);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{package_.size(), package_.size()}));
  EXPECT_EQ(server_.request_lines(),
            (std::vector<std::string>{std::string("updates.test ") + kManifestPath,
                                      std::string("updates.test ") + kPackagePath}));
  for (const SeenRequest& request : server_.requests()) {
    EXPECT_FALSE(request.has_header("cookie"));
    EXPECT_FALSE(request.has_header("authorization"));
  }
}

TEST_F(HttpsUpdateServerTest, BadPackagesAreRefused) {
  std::string damaged = package_;
  damaged[damaged.size() / 2] ^= 0x20;
  const struct {
    const char* what;
    ServedReply reply;
    std::uint64_t cap;
    const char* error;
  } rows[] = {
      {"a damaged package", {200, {}, damaged, ServedReply::Body::kWhole}, kMaxPackageBytes, "signature"},
      {"a lying length", {200, {}, package_, ServedReply::Body::kLyingLength}, kMaxPackageBytes, ""},
      {"a short body", {200, {}, package_.substr(0, 1000), ServedReply::Body::kWhole}, kMaxPackageBytes, "signature"},
      {"an endless body", {200, {}, std::string(4096, 'e'), ServedReply::Body::kEndless}, 1 << 20,
       "the package is longer than the 1048576 bytes allowed"},
      {"a length over the cap", {200, {}, package_, ServedReply::Body::kWhole}, 100'000,
       "the package announces 300000 bytes, more than the 100000 bytes allowed"},
      {"404", {404, {}, "gone", ServedReply::Body::kWhole}, kMaxPackageBytes,
       "the update server answered 404 for the package"},
  };
  for (const auto& row : rows) {
    serve_package(row.reply);
    auto package = download(updater({}, kUpdateRequestLimit, row.cap), release());
    ASSERT_FALSE(package) << row.what;
    EXPECT_NE(package.error().find(row.error), std::string::npos) << row.what << ": " << package.error();
    for (const auto& [received, expected] : progress_) EXPECT_LE(received, row.cap) << row.what;
  }
}

TEST_F(HttpsUpdateServerTest, BrokenManifestsAreErrors) {
  const struct {
    const char* what;
    ServedReply reply;
    const char* error;
  } rows[] = {
      {"no JSON", {200, {}, "<html>not json</html>", ServedReply::Body::kWhole}, ""},
      {"10 MB", {200, {}, std::string(10 << 20, ' '), ServedReply::Body::kWhole}, "the manifest is longer than"},
      {"endless", {200, {}, std::string(4096, ' '), ServedReply::Body::kEndless}, "the manifest is longer than"},
      {"404", {404, {}, "{}", ServedReply::Body::kWhole}, "the update server answered 404 for the manifest"},
      {"a plain-http package",
       {200, {}, R"({"version":"9.0.0","platforms":{"linux-x86_64":{"url":"http://updates.test/p","signature":"c2ln"}}})",
        ServedReply::Body::kWhole},
       "http://updates.test/p"},
      {"a bad version", {200, {}, R"({"version":"01.2.3","platforms":{}})", ServedReply::Body::kWhole}, ""},
  };
  for (const auto& row : rows) {
    serve_manifest(row.reply);
    auto answer = updater().check();
    ASSERT_FALSE(answer) << row.what;
    EXPECT_NE(answer.error().find(row.error), std::string::npos) << row.what << ": " << answer.error();
  }
}

TEST_F(HttpsUpdateServerTest, AStalledDownloadEndsAtTheRequestLimit) {
  offer(package_, ServedReply::Body::kStalled);
  const auto started = std::chrono::steady_clock::now();
  auto package = download(updater({}, 800ms), release());
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(package);
  EXPECT_NE(package.error().find("Timeout"), std::string::npos) << package.error();
  EXPECT_GE(took, 800ms);
  EXPECT_LT(took, 8s);
  ASSERT_FALSE(progress_.empty()) << "the body had begun";
  EXPECT_EQ(progress_.back().second, package_.size() + 100'000);
}

TEST_F(HttpsUpdateServerTest, AnUntrustedCertificateIsRefusedBeforeAnyRequest) {
  offer(package_);
  LoopbackHttpsServer stranger({"updates.test"});
  stranger.set_handler([this](const SeenRequest& request) { return serve(request); });
  HttpsTestRoutes routes = stranger.routes();
  routes.ca_pem = server_.ca_pem();  // not the authority of the stranger's certificate
  const Updater misled = updater(routes);
  auto answer = misled.check();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("SSL"), std::string::npos) << answer.error();
  EXPECT_FALSE(download(misled, release()));
  EXPECT_TRUE(stranger.requests().empty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace qm::platform
