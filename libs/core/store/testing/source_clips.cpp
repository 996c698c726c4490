#include "core/store/testing/source_clips.h"

#include <gtest/gtest.h>

#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"

namespace qm::testing {

std::string add_source_clip(OpenStore& store, const SourceClip& clip) {
  CapturedClip captured;
  captured.content = to_bytes(clip.content);
  captured.source_app = clip.app;
  captured.source_process = clip.process;
  captured.source_exe = clip.exe;
  captured.source_site = clip.site;
  auto stored = insert_captured_clip(store.store(), captured, clip.at);
  EXPECT_TRUE(stored) << stored.error().text();
  if (!stored) return {};
  std::string id = id_text(stored->clip.id);
  store.exec("UPDATE clips SET saved = ?, origin = ? WHERE id = ?",
             {SqlValue::flag(clip.saved), SqlValue::integer(clip.origin), SqlValue::text(id)});
  return id;
}

}  // namespace qm::testing
