#include <gtest/gtest.h>

#include "core/store/clips/imported_clip_origin.h"

namespace qm {
namespace {

TEST(Bundle, ImportedClipsKeepWhereTheyCameFrom) {
  struct Case {
    ClipOrigin origin;
    std::optional<std::string> app, process;
    ClipOrigin want;
  } cases[] = {
      {ClipOrigin::Written, std::nullopt, std::nullopt, ClipOrigin::Written},
      {ClipOrigin::Written, "Word", std::nullopt, ClipOrigin::Written},
      {ClipOrigin::Copied, "Word", std::nullopt, ClipOrigin::Copied},
      {ClipOrigin::WindowsHistory, std::nullopt, "winword.exe", ClipOrigin::Copied},
      {ClipOrigin::Copied, " \t", "", ClipOrigin::Imported},
      {ClipOrigin::Copied, std::nullopt, std::nullopt, ClipOrigin::Imported},
      {ClipOrigin::Imported, std::nullopt, std::nullopt, ClipOrigin::Imported},
  };
  for (const auto& c : cases) {
    Clip clip;
    clip.origin = c.origin;
    clip.source_app = c.app;
    clip.source_process = c.process;
    EXPECT_EQ(imported_clip_origin(clip), c.want) << clip_origin_name(c.origin);
  }
}

}  // namespace
}  // namespace qm
