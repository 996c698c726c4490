#include "core/sync/sync_folders.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/sync/testing/set_policy.h"

namespace qm {
namespace {

TEST(SyncFolders, PolicyBeforeSettingTrimmedAndBlankIsNone) {
  struct Case {
    std::string what;
    std::optional<std::string> policy, setting;
    std::optional<std::string> folder;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"the setting trimmed", std::nullopt, " D:\\Pics ", "D:\\Pics"},
      {"the policy over the setting", "\tE:\\Policy\n", "D:\\Pics", "E:\\Policy"},
      {"a blank policy does not fall back", "   ", "D:\\Pics", std::nullopt},
      {"an empty policy", "", "D:\\Pics", std::nullopt},
      {"a blank setting", std::nullopt, " \xe3\x80\x80 ", std::nullopt},
  };
  for (const auto& c : cases) {
    for (const bool photos : {false, true}) {
      AppSettings settings;
      testing::SetPolicy policy;
      const PolicyValueName name = photos ? PolicyValueName::kSyncPhotoFolder : PolicyValueName::kSyncReceiveFolder;
      (photos ? settings.sync_photo_folder : settings.sync_receive_folder) = c.setting;
      if (c.policy) policy.text(name, *c.policy);
      const auto folder = photos ? effective_photo_folder(settings, policy) : effective_receive_folder(settings, policy);
      const std::optional<std::string> got = folder ? std::optional(folder->string()) : std::nullopt;
      EXPECT_EQ(got, c.folder) << c.what << (photos ? " (photos)" : " (files)");
      // The other folder's values never count.
      const auto other = photos ? effective_receive_folder(settings, policy) : effective_photo_folder(settings, policy);
      EXPECT_FALSE(other) << c.what;
    }
  }
}

TEST(SyncFolders, TheFolderKindIsOneOfTwoExactTexts) {
  struct Case {
    std::string text;
    std::string outcome;
  } cases[] = {
      {R"("files")", "files"},
      {R"("photos")", "photos"},
      {R"("Files")", "unknown variant `Files`, expected `files` or `photos`"},
      {R"("photo")", "unknown variant `photo`, expected `files` or `photos`"},
      {R"(" files")", "unknown variant ` files`, expected `files` or `photos`"},
      {"null", "invalid type: null, expected a string"},
      {"1", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto node = json::parse(c.text, {.positions = false});
    ASSERT_TRUE(node);
    auto kind = parse_folder_kind(*node);
    EXPECT_EQ(kind ? (*kind == FolderKind::Files ? "files" : "photos") : kind.error().text(), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace qm
