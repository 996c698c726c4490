#include "core/settings/pinned_transforms.h"

#include <algorithm>

#include "base/expected_macros.h"

namespace qm {

std::expected<std::vector<std::string>, std::string> toggle_pinned_transform_task(SettingsStore& store,
                                                                                   std::string_view name) {
  std::vector<std::string> pinned;
  auto stored = store.update_settings([&](AppSettings& s) {
    auto& list = s.pinned_transforms;
    if (auto at = std::find(list.begin(), list.end(), name); at != list.end()) {
      list.erase(at);
    } else {
      list.emplace_back(name);
      std::erase(s.hidden_transforms, name);
    }
    pinned = list;
  });
  QM_TRY(std::move(stored), settings_error_text);
  return pinned;
}

}  // namespace qm
