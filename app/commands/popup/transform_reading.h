#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/id.h"
#include "core/store/clips/clip.h"
#include "core/transforms/clip/transform_input.h"
#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm::app {

struct AppState;
struct PopupRecord;

// The clip as a transform reads it: its placeholders filled for the local moment (never from the
// clipboard), the stored clip unchanged; none for an unknown id; the store's error text.
std::expected<std::optional<Clip>, std::string> read_clip_for_transform(const AppState& state, const Id& clip);

// What a transform is handed for the clip: nothing for no clip or a masked one; an unmasked
// text, its stored picture's bytes (empty when they cannot be read) or its list of paths.
TransformInput clip_transform_input(const AppState& state, const std::optional<Clip>& clip);

// What the transform makes of the clip (or of nothing); the store's error text. Stores nothing.
std::expected<TransformOutput, std::string> preview_transform(const AppState& state, const PopupRecord& popup,
                                                              TransformId transform, const std::optional<Id>& clip);

}  // namespace qm::app
