#pragma once

#include <string>
#include <string_view>

namespace qm {

// A dead key's text joined with the text typed after it: the accented character when the accent
// (a spacing accent, or a combining mark itself) composes with the next character ("´" and "e"
// give "é"), the accent alone before a space or for the accent typed again, and otherwise the
// accent followed by the text. Nothing typed gives nothing.
std::string compose_dead_key(std::string_view dead, std::string_view next);

}  // namespace qm
