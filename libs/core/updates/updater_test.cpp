#include "core/updates/updater.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/updates/testing/update_signing.h"

namespace qm {
namespace {

// What the server sends for one address: a status, an announced length, the body's chunks.
struct Reply {
  long status = 200;
  std::optional<std::uint64_t> length;
  std::vector<Bytes> chunks;
};

// The update server as the updater sees it through its port, each chunk handed over as sent:
// the chunk sizes decide the progress, which a socket would not keep.
class ScriptedServer final : public UpdateServer {
 public:
  std::map<std::string, Reply> replies;  // by host + path
  std::vector<std::string> asked;
  std::size_t chunks_sent = 0;

  std::expected<UpdateResponseHead, std::string> get(const HttpsTarget& target, const UpdateBodySink& sink) override {
    asked.push_back(target.host + target.path);
    auto found = replies.find(target.host + target.path);
    if (found == replies.end()) return std::unexpected("Couldn't resolve host name");
    const UpdateResponseHead head{found->second.status, found->second.length};
    for (const Bytes& chunk : found->second.chunks) {
      ++chunks_sent;
      if (!sink(head, chunk)) break;
    }
    return head;
  }
};

Bytes bytes_of(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 13);
  return out;
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    config_.manifest_url = "https://updates.example/beta/latest.json";
    config_.running_version = "1.8.0";
    config_.public_key = signer_.public_key_file();
  }

  Updater updater() { return Updater(config_, server_, nullptr); }

  void offer(const std::string& version, const Bytes& package, const std::string& signature) {
    const std::string manifest = R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":"https://updates.example/p.bin","signature":")" + signature + R"("}}})";
    server_->replies["updates.example/beta/latest.json"] = Reply{200, manifest.size(), {text_bytes(manifest)}};
    server_->replies["updates.example/p.bin"] = Reply{200, package.size(), {package}};
  }

  ManifestRelease release(const std::string& version, const Bytes& package) {
    return {version, "https://updates.example/p.bin", signer_.sign(version, package)};
  }

  testing::UpdateSigningKey signer_ = testing::UpdateSigningKey::generate();
  UpdaterConfig config_;
  std::shared_ptr<ScriptedServer> server_ = std::make_shared<ScriptedServer>();
};

TEST_F(UpdaterTest, OffersOnlyALaterReleaseForThisPlatform) {
  const Bytes package = bytes_of(10, 1);
  const struct {
    const char* what;
    std::string manifest;
    UpdateCheckAnswer answer;
  } rows[] = {
      {"later", R"({"version":"1.9.0","platforms":{"linux-x86_64":{"url":"https://u.example/p","signature":"c2ln"}}})",
       ManifestRelease{"1.9.0", "https://u.example/p", "c2ln"}},
      {"same", R"({"version":"1.8.0","platforms":{"linux-x86_64":{"url":"https://u.example/p","signature":"c2ln"}}})",
       NoNewerRelease{}},
      {"older", R"({"version":"1.8.0-beta","platforms":{"linux-x86_64":{"url":"https://u.example/p","signature":"c2ln"}}})",
       NoNewerRelease{}},
      {"no entry", R"({"version":"2.0.0","platforms":{"windows-x86_64":{}}})", NoPlatformEntry{}},
  };
  for (const auto& row : rows) {
    server_->replies["updates.example/beta/latest.json"] = Reply{200, std::nullopt, {text_bytes(row.manifest)}};
    auto answer = updater().check();
    ASSERT_TRUE(answer) << row.what << ": " << answer.error();
    EXPECT_EQ(*answer, row.answer) << row.what;
  }
}

TEST_F(UpdaterTest, ACheckFailsOnWhatIsNoManifest) {
  const struct {
    const char* what;
    Reply reply;
    std::string error;
  } rows[] = {
      {"not found", Reply{404, 9, {text_bytes("not found")}}, "the update server answered 404 for the manifest"},
      {"HTML", Reply{200, 6, {text_bytes("<html>")}}, "the manifest is not JSON: expected value at line 1 column 1"},
      {"10 MB", Reply{200, std::nullopt, std::vector<Bytes>(160, Bytes(65'536, ' '))},
       "the manifest is longer than 65536 bytes"},
  };
  for (const auto& row : rows) {
    server_->replies["updates.example/beta/latest.json"] = row.reply;
    server_->chunks_sent = 0;
    auto answer = updater().check();
    ASSERT_FALSE(answer) << row.what;
    EXPECT_EQ(answer.error(), row.error) << row.what;
  }
  EXPECT_EQ(server_->chunks_sent, 2u) << "the long manifest stops being read once it is too long";
  config_.manifest_url = "http://updates.example/beta/latest.json";
  server_->asked.clear();
  auto plain = updater().check();
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "the URL \"http://updates.example/beta/latest.json\" is not an HTTPS URL");
  EXPECT_TRUE(server_->asked.empty());
}

TEST_F(UpdaterTest, ReportsProgressChunkByChunkAndKeepsATestedPackage) {
  const Bytes package = bytes_of(1000, 3);
  offer("1.9.0", package, "");
  server_->replies["updates.example/p.bin"] =
      Reply{200, 1000, {Bytes(package.begin(), package.begin() + 300), Bytes(package.begin() + 300, package.begin() + 600),
                        Bytes(package.begin() + 600, package.end())}};
  std::vector<std::uint8_t> percents;
  auto downloaded = updater().download(release("1.9.0", package), [&](std::uint64_t received, std::optional<std::uint64_t> expected) {
    percents.push_back(download_percent(received, expected).value_or(255));
  });
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(*downloaded, package);
  EXPECT_EQ(percents, (std::vector<std::uint8_t>{30, 60, 100}));
}

TEST_F(UpdaterTest, DownloadPercentIsWholeAndBounded) {
  const struct {
    std::uint64_t received;
    std::optional<std::uint64_t> expected;
    std::optional<std::uint8_t> percent;
  } rows[] = {{0, 1000, 0}, {299, 1000, 29}, {1000, 1000, 100}, {1500, 1000, 100}, {5, 0, std::nullopt},
              {5, std::nullopt, std::nullopt}, {1, 3, 33}};
  for (const auto& row : rows) EXPECT_EQ(download_percent(row.received, row.expected), row.percent) << row.received;
}

TEST_F(UpdaterTest, KeepsNoPackageThatIsNotWholeSignedAndSmallEnough) {
  const Bytes package = bytes_of(1000, 5);
  const auto stranger = testing::UpdateSigningKey::generate();
  config_.max_package_bytes = 1000;
  const struct {
    const char* what;
    Reply reply;
    std::string signature;
    std::string error;
    std::size_t chunks_read;
  } rows[] = {
      {"other key", Reply{200, 1000, {package}}, stranger.sign("1.9.0", package), "the signature was made by another key", 1},
      {"other version", Reply{200, 1000, {package}}, signer_.sign("1.8.5", package),
       "the signature is for version 1.8.5, not 1.9.0", 1},
      {"short body", Reply{200, 1000, {Bytes(package.begin(), package.begin() + 999)}}, signer_.sign("1.9.0", package),
       "the package ended after 999 of 1000 bytes", 1},
      {"not found", Reply{404, 3, {text_bytes("no!")}}, signer_.sign("1.9.0", package),
       "the update server answered 404 for the package", 1},
      {"announced too long", Reply{200, 1001, {package, Bytes(1, 0)}}, signer_.sign("1.9.0", package),
       "the package announces 1001 bytes, more than the 1000 bytes allowed", 1},
      {"endless", Reply{200, std::nullopt, {Bytes(600, 1), Bytes(600, 1), Bytes(600, 1)}}, signer_.sign("1.9.0", package),
       "the package is longer than the 1000 bytes allowed", 2},
      {"lying length", Reply{200, 10, {package}}, signer_.sign("1.9.0", package),
       "the package ended after 1000 of 10 bytes", 1},
  };
  for (const auto& row : rows) {
    server_->replies["updates.example/p.bin"] = row.reply;
    server_->chunks_sent = 0;
    std::uint64_t kept_progress = 0;
    auto downloaded = updater().download({"1.9.0", "https://updates.example/p.bin", row.signature},
                                         [&](std::uint64_t received, auto) { kept_progress = received; });
    ASSERT_FALSE(downloaded) << row.what;
    EXPECT_EQ(downloaded.error(), row.error) << row.what;
    EXPECT_EQ(server_->chunks_sent, row.chunks_read) << row.what;
    EXPECT_LE(kept_progress, 1000u) << row.what;
  }
}

}  // namespace
}  // namespace qm
