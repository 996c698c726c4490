#include "app/assets/served_file.h"

#include <memory>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "testing/log_capture.h"

namespace qm::app {
namespace {

constexpr std::string_view kPolicy = "default-src 'self'";

// A table as the generator makes one, from {key, content} pairs.
class TestTable {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  explicit TestTable(Files files) {
    for (auto& [key, content] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      packed.resize(size);
      keys_.push_back(std::make_unique<std::string>(key));
      data_.push_back(std::make_unique<std::string>(std::move(packed)));
      entries_.push_back({*keys_.back(), reinterpret_cast<const std::uint8_t*>(data_.back()->data()),
                          data_.back()->size(), content.size()});
    }
    std::vector<std::string_view> keys;
    for (const auto& e : entries_) keys.push_back(e.key);
    slots_ = make_asset_slots(keys);
  }

  AssetTable table() const { return {entries_, slots_}; }
  // Makes the stored bytes of `key` undecodable.
  void damage(std::string_view key) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key != key) continue;
      (*data_[i])[0] ^= 0x5a;
      entries_[i].size = 3;
    }
  }

 private:
  std::vector<std::unique_ptr<std::string>> keys_, data_;
  std::vector<AssetEntry> entries_;
  std::vector<std::uint16_t> slots_;
};

std::string text(const ServedFile& f) { return std::string(f.body.begin(), f.body.end()); }

TEST(ServeAsset, PathsFindTheirFileInLookupOrder) {
  const TestTable files({{"/index.html", "<!doctype html>shell"},
                         {"/about.html", "about"},
                         {"/docs/index.html", "docs"},
                         {"/assets/index-1a2b.js", "export{}"},
                         {"/assets/index-1a2b.css", "body{}"},
                         {"/icon.svg", "<svg/>"},
                         {"/about", "the key itself wins"}});
  struct Case {
    const char* path;
    const char* key;
    const char* type;
    bool policy;
  };
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html", true},
      {"/about", "/about", "application/octet-stream", false},
      {"/docs", "/docs/index.html", "text/html", true},
      {"/assets/index-1a2b.js?v=3#top", "/assets/index-1a2b.js", "text/javascript", false},
      {"/assets/index-1a2b.css", "/assets/index-1a2b.css", "text/css", false},
      {"/icon.svg", "/icon.svg", "image/svg+xml", false},
      {"/", "/index.html", "text/html", true},
      {"/settings/general", "/index.html", "text/html", true},
      {"/assets/missing.js", "/index.html", "text/html", true},
  };
  for (const auto& c : cases) {
    auto got = serve_asset(files.table(), c.path, kPolicy);
    ASSERT_TRUE(got) << c.path << ": " << got.error();
    EXPECT_EQ(got->key, c.key) << c.path;
    EXPECT_EQ(got->content_type, c.type) << c.path;
    EXPECT_EQ(got->policy.has_value(), c.policy) << c.path;
    if (c.policy) {
      EXPECT_EQ(*got->policy, kPolicy);
    }
  }
  auto shell = serve_asset(files.table(), "/index.html", kPolicy);
  EXPECT_EQ(text(*shell), "<!doctype html>shell");
}

TEST(ServeAsset, AnswerWithThePageShellIsLoggedWithThePath) {
  const TestTable files(TestTable::Files{{"/index.html", "shell"}});
  testing::LogCapture log;
  ASSERT_TRUE(serve_asset(files.table(), "/nowhere", kPolicy));
  ASSERT_TRUE(serve_asset(files.table(), "/index.html", kPolicy));
  EXPECT_TRUE(log.has(spdlog::level::debug, "no embedded file for /nowhere; answering with the page shell"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(ServeAsset, MissingShellAndDamagedFilesAreErrors) {
  EXPECT_EQ(serve_asset(AssetTable{}, "/", kPolicy).error(), "the front end is not embedded");
  TestTable files(TestTable::Files{{"/index.html", "shell"}, {"/app.js", std::string(5000, 'x')}});
  files.damage("/app.js");
  EXPECT_EQ(serve_asset(files.table(), "/app.js", kPolicy).error(), "the embedded file /app.js is damaged");
  EXPECT_TRUE(serve_asset(files.table(), "/index.html", kPolicy));
}

TEST(AssetTable, EveryKeyOfALargeTableIsFoundAndNoOther) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 300; ++i) many.push_back({"/assets/chunk-" + std::to_string(i) + ".js", std::to_string(i)});
  const TestTable files(many);
  const AssetTable table = files.table();
  EXPECT_EQ(table.slots.size(), 1024u);
  for (const auto& [key, content] : many) {
    const AssetEntry* e = table.find(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->key, key);
  }
  for (const char* absent : {"/assets/chunk-300.js", "/", "", "/assets/chunk-1.jsx"})
    EXPECT_EQ(table.find(absent), nullptr) << absent;
}

}  // namespace
}  // namespace qm::app
