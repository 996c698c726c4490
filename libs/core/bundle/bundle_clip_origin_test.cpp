#include "core/bundle/bundle_clip_origin.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(BundleClipOrigin, WrittenStaysACopyNamesItsSourceAnyOtherIsImported) {
  struct Case {
    ClipOrigin origin;
    std::optional<std::string> app, process;
    ClipOrigin stored;
  };
  const std::vector<Case> cases = {
      {ClipOrigin::Written, std::nullopt, std::nullopt, ClipOrigin::Written},
      {ClipOrigin::Copied, "Word", std::nullopt, ClipOrigin::Copied},
      {ClipOrigin::WindowsHistory, std::nullopt, "WINWORD", ClipOrigin::Copied},
      {ClipOrigin::WindowsHistory, std::nullopt, std::nullopt, ClipOrigin::Imported},
      {ClipOrigin::Copied, "  ", "\t", ClipOrigin::Imported},
  };
  for (const Case& c : cases) {
    BundleClip clip;
    clip.origin = c.origin;
    clip.source_app = c.app;
    clip.source_process = c.process;
    EXPECT_EQ(bundle_clip_origin(clip), c.stored) << c.app.value_or("-") << "/" << c.process.value_or("-");
  }
}

}  // namespace
}  // namespace qm
