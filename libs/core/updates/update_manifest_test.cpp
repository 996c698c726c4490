#include "core/updates/update_manifest.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr const char* kGood = R"({"version":"1.9.0","notes":"x","platforms":{
  "windows-x86_64":{"url":"https://u.example/w.msi","signature":"c2ln"},
  "linux-x86_64":{"url":"https://u.example/quillmere-1.9.0.bin","signature":"c2ln"}}})";

TEST(UpdateManifest, ReadsTheEntryOfThePlatform) {
  auto answer = read_update_manifest(kGood, kUpdatePlatform);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, ManifestAnswer(ManifestRelease{"1.9.0", "https://u.example/quillmere-1.9.0.bin", "c2ln"}));
  auto other = read_update_manifest(kGood, "linux-aarch64");
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*other, ManifestAnswer(NoPlatformEntry{}));
}

TEST(UpdateManifest, RefusesWhatIsNoManifest) {
  auto with = [](const std::string& version, const std::string& entry) {
    return R"({"version":)" + version + R"(,"platforms":{"linux-x86_64":)" + entry + "}}";
  };
  const std::string ok_entry = R"({"url":"https://u.example/p","signature":"c2ln"})";
  const struct {
    std::string what;
    std::string text;
    std::string error;
  } rows[] = {
      {"no JSON", "<html>", "the manifest is not JSON: expected value at line 1 column 1"},
      {"empty", "", "the manifest is not JSON: EOF while parsing a value at line 1 column 0"},
      {"an array", "[1]", "the manifest is not a JSON object"},
      {"no version", R"({"platforms":{}})", "the manifest has no \"version\""},
      {"a number", with("1", ok_entry), "the manifest's \"version\" is not a text"},
      {"two parts", with("\"1.2\"", ok_entry), "the manifest's version \"1.2\" is not a semantic version"},
      {"leading zero", with("\"01.2.3\"", ok_entry), "the manifest's version \"01.2.3\" is not a semantic version"},
      {"empty pre-release", with("\"1.2.3-\"", ok_entry), "the manifest's version \"1.2.3-\" is not a semantic version"},
      {"no platforms", R"({"version":"1.2.3"})", "the manifest has no \"platforms\" object"},
      {"entry no object", with("\"1.2.3\"", "[]"), "the manifest's entry for linux-x86_64 is not an object"},
      {"no url", with("\"1.2.3\"", R"({"signature":"c2ln"})"), "the manifest's entry for linux-x86_64 has no \"url\""},
      {"plain http", with("\"1.2.3\"", R"({"url":"http://u.example/p","signature":"c2ln"})"),
       "the URL \"http://u.example/p\" is not an HTTPS URL"},
      {"no signature", with("\"1.2.3\"", R"({"url":"https://u.example/p"})"),
       "the manifest's entry for linux-x86_64 has no \"signature\""},
      {"repeated version", R"({"version":"9.9.9","version":"1.2.3","platforms":{}})",
       "the manifest is not JSON: duplicate field `version` at line 1 column 28"},
  };
  for (const auto& row : rows) {
    auto answer = read_update_manifest(row.text, kUpdatePlatform);
    ASSERT_FALSE(answer) << row.what;
    EXPECT_EQ(answer.error(), row.error) << row.what;
  }
}

TEST(UpdateManifest, RefusesALongTextUnread) {
  std::string text = R"({"version":"1.2.3","platforms":{},"pad":")";
  text.append(10 * 1024 * 1024, 'a');
  text += "\"}";
  auto answer = read_update_manifest(text, kUpdatePlatform);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the manifest is longer than 65536 bytes");
}

}  // namespace
}  // namespace qm
