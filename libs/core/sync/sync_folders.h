#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "base/json/error.h"
#include "base/json/node.h"

namespace qm {

struct AppSettings;
class PolicyReader;

// Where files and photos from a phone go: the group-policy value when it is present (a blank one
// gives none, without falling back to the setting), else the setting; trimmed of white space at
// both ends, and none when that leaves nothing.
std::optional<std::filesystem::path> effective_receive_folder(const AppSettings& settings, const PolicyReader& policy);
std::optional<std::filesystem::path> effective_photo_folder(const AppSettings& settings, const PolicyReader& policy);

// Which of the two folders a folder command acts on.
enum class FolderKind { Files, Photos };

// The `kind` argument of the folder commands: "files" or "photos", exactly. The commands read it
// with the dispatcher's argument reader, whose error ("invalid args `kind` for command ...")
// carries this reader's description of the fault.
std::expected<FolderKind, json::Error> parse_folder_kind(const json::Node& kind);

}  // namespace qm
