#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings_store.h"

namespace qm {

// Pins a transform name at the end of `pinnedTransforms` (and unhides it), or unpins it when it is
// pinned, and saves the record through the store in one read-modify-write. Answers the new pinned
// list, or the settings error's text. The name is not checked against the transforms.
std::expected<std::vector<std::string>, std::string> toggle_pinned_transform_task(SettingsStore& store,
                                                                                   std::string_view name);

}  // namespace qm
