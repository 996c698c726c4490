#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/settings/app_settings.h"
#include "core/store/clips/clip.h"
#include "core/transforms/transform_names.h"

namespace qm::app {

class Shell;
struct AppState;
struct CaptureRecord;
struct PasteRecord;
struct PopupRecord;

// The transform the quick-transform key applies to a clip, the first that reads the clip's kind:
// the quick transform of the clip's assignment for the place in front (`assigned`), the clip's
// own, then the settings' for its kind.
TransformId choose_quick_transform(const Clip& clip, std::optional<TransformId> assigned, const QuickTransforms& quick);

// What the quick-transform key stands on.
struct QuickTransformParts {
  AppState& state;
  PasteRecord& paste;
  PopupRecord& popup;
  CaptureRecord& capture;
  std::function<void(std::string_view i18n_key)> show_toast;
};

// The quick-transform key: the clip on the clipboard goes through its quick transform into the
// window in front (a picture it makes is kept as the program's own clip and pasted); every
// refusal and failure is a toast. Blocks; on a blocking-pool thread.
void clipboard_quick_transform(const QuickTransformParts& parts);

// The key's action over the program's records, found when the press is handled.
std::function<void()> clipboard_quick_transform_action(Shell& app);

}  // namespace qm::app
