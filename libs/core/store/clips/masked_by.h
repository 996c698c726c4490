#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/bytes.h"
#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"
#include "base/store_error.h"

namespace qm {

class ContentCipher;

// Why a clip is masked. JSON: {"by":"markedPrivate"}, {"by":"template","id":…},
// {"by":"rule","note":…}, {"by":"user"}.
struct MaskedBy {
  struct MarkedPrivate {
    bool operator==(const MarkedPrivate&) const = default;
  };
  struct Template {
    std::string id;  // the built-in pattern template's name
    bool operator==(const Template&) const = default;
  };
  struct Rule {
    std::string note;  // the user's rule's note, empty when it has none
    bool operator==(const Rule&) const = default;
  };
  struct User {
    bool operator==(const User&) const = default;
  };
  std::variant<MarkedPrivate, Template, Rule, User> value;

  bool operator==(const MaskedBy&) const = default;
  bool is_marked_private() const { return std::holds_alternative<MarkedPrivate>(value); }
};

// The compact JSON form: "by" first, then "id" or "note".
std::string masked_by_serialize(const MaskedBy& reason);
// Reads the JSON form: "by" anywhere in the object selects the variant; other keys are ignored.
std::expected<MaskedBy, json::Error> parse_masked_by(std::string_view text);
// The same from a parsed value, its errors at the value's positions.
std::expected<MaskedBy, json::Error> read_masked_by(const json::Node& node);
// Sets the member "maskedBy" of an object being written: the reason's object, or null.
void masked_by_json(json::Json& object, const std::optional<MaskedBy>& reason);

// The `masked_by` column value: none for no reason, else the encrypted JSON.
std::expected<std::optional<Bytes>, StoreError> encode_masked_by(const ContentCipher& cipher,
                                                                 const std::optional<MaskedBy>& reason);
// Reads the column back; an undecryptable or unreadable value is logged and reads as no reason.
std::optional<MaskedBy> decode_masked_by(std::string_view clip_id_text, const ContentCipher& cipher,
                                         std::optional<ByteView> column);

}  // namespace qm
