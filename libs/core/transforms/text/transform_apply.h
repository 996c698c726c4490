#pragma once

#include <string_view>

#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm {

// Applies a transform to a text and answers a result; it never fails in any other way. Picture
// and file transforms answer notImage and notFiles here (transform_clip carries them out);
// newGuid ignores the text.
//
// Invalid UTF-8 reads as U+FFFD, so every text result is UTF-8; only base64Encode, hexEncode
// and sha256 work on the bytes as given. Keeps no state: any thread, several at once.
TransformOutput transform_apply(TransformId id, std::string_view text);

// As transform_apply, for a text already known to be valid UTF-8: callers that try many
// transforms on one text check it once.
TransformOutput transform_apply_to_utf8(TransformId id, std::string_view utf8_text);

}  // namespace qm
