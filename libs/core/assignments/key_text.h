#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// Longest clean text kept for a place: 200 characters (Unicode scalar values).
inline constexpr std::size_t kKeyTextLimit = 200;

// The text as key texts take it: trimmed of Unicode white space and fully lower-cased.
std::string key_lower(std::string_view text);

// A text from another program or the user, cleaned for storing and comparing: trimmed, cut to its
// first 200 characters, trimmed at the end again; none when nothing is left. Case is kept.
std::optional<std::string> fold_key_text(std::string_view text);

// The trimmed text without one final ".exe" (any ASCII case). Exactly ".exe", and a blank text,
// come back unchanged.
std::string strip_exe_suffix(std::string text);

// True for program names that tell no program apart: "unknown" and "ApplicationFrameHost", with
// or without ".exe", in any ASCII case, after trimming.
bool app_name_is_opaque(std::string_view name);

// The first n bytes as lower-case hexadecimal, two digits per byte.
std::string to_hex(ByteView bytes, std::size_t n);

}  // namespace qm
