#pragma once

#include <optional>
#include <string>

#include "core/settings/app_settings.h"
#include "core/store/db/clip_kind.h"

namespace qm {

struct Clip;

// Raises a record of layout 1 to 7 step by step to layout 8, turning old keys and old defaults into
// current ones; a later layout comes back unchanged.
AppSettings migrate_settings(AppSettings settings);

// Repairs what the current layout does not allow and keeps related members consistent; a
// normalised record comes through again unchanged.
AppSettings normalize_settings(AppSettings settings);

// The settings part of an import, ready to be saved (not yet normalised): the bundle's record
// migrated, with this device's privacy rules, browser records and sync folders. None when the
// bundle carries no settings or a layout newer than this build's.
std::optional<AppSettings> settings_from_bundle(const std::optional<AppSettings>& bundle, const AppSettings& current);

// The origin an imported clip is stored with: written stays written; a clip that names its source
// program counts as copied; any other is imported.
ClipOrigin imported_clip_origin(ClipOrigin origin, const std::optional<std::string>& source_app,
                                const std::optional<std::string>& source_process);
ClipOrigin imported_clip_origin(const Clip& clip);

}  // namespace qm
