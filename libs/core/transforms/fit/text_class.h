#pragma once

#include <string_view>

#include "core/transforms/transform_names.h"

namespace qm {

// The kind of text a clip holds, as the transform list sees it; the checks run in this order.
enum class TextClass { Json, Jwt, SeveralLines, WebAddress, Path, Hex, Base64, Number, Escaped, Plain };

// The first class whose check holds; the checks from WebAddress on run only for texts that are
// not several lines. Cheap character tests come first: a transform is tried only on a text that
// passes them. An empty text is plain.
TextClass text_class(std::string_view text);

// True when the transform succeeds on the text with a non-empty text free of control characters
// (below U+0020 except tab, line feed and carriage return, and U+007F to U+009F).
bool yields_readable_text(TransformId id, std::string_view text);

}  // namespace qm
