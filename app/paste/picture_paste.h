#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/paste/clip_resolution.h"
#include "base/bytes.h"
#include "base/id.h"

namespace qm {
struct Clip;
}

namespace qm::app {

struct AppState;
struct PasteRecord;

// Pictures become files in a folder window only with the setting on and no policy against it.
bool picture_paste_enabled(const AppState& state, bool setting);

// The popup's paste of a picture clip into a folder window or the desktop: its PNG written as a
// file there, named after the clip. True only when the file was written; false leaves the
// ordinary paste to the caller.
bool paste_picture_clip_as_file(PasteRecord& paste, std::uint64_t target, const Bytes& png,
                                const std::optional<Id>& clip);
// The same for the paste road: nothing without a target.
bool paste_picture_as_file_if_wanted(PasteRecord& paste, std::optional<std::uint64_t> target, const Bytes& png,
                                     const PasteSource& source);

// Ctrl+V in a folder window while the clipboard holds a picture: the picture is written there. One
// attempt; the caller runs it on a thread of its own.
void picture_paste_worker(const std::weak_ptr<PasteRecord>& paste, std::uint64_t window);

// Writes the PNG into the folder under the naming clip's title (or the word and the time), counting
// on past names that exist; a file this call made is removed again when its write fails.
bool paste_picture_as_file(PasteRecord& paste, const std::filesystem::path& folder, const Bytes& png,
                           const Clip* naming);

// Whether the joined path exists: its metadata can be read.
bool path_exists(const std::filesystem::path& folder, std::string_view file_name);

}  // namespace qm::app
