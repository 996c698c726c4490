#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/store_error.h"
#include "core/assignments/assignment_target.h"

namespace qm {

class ContentCipher;

// Where a collection or a form is offered: everywhere, or in the listed programs and sites.
struct CollectionPlaces {
  bool everywhere = false;
  std::vector<AssignmentTarget> targets;  // App and Site targets only, each key once
  bool operator==(const CollectionPlaces&) const = default;
  bool empty() const { return !everywhere && targets.empty(); }
};

// Field targets dropped, App and Site targets in canonical form, the first of each key kept.
CollectionPlaces normalize_places(CollectionPlaces places);

// The JSON object {"everywhere", "targets"} that the pages read and the places column holds,
// each target in its written form (assignment_target_json).
json::Json places_json(const CollectionPlaces& places);

// A command's places argument: an object whose `everywhere` (a boolean, false when missing) and
// `targets` (an array of targets, empty when missing) are read as given, other keys skipped;
// null for either key is refused.
std::expected<CollectionPlaces, json::Error> read_collection_places(const json::Node& node);

// The places column: none (NULL) for empty places, else the sealed compact JSON
// {"everywhere":…,"targets":[…]}.
std::expected<std::optional<Bytes>, StoreError> encode_places(const ContentCipher& cipher,
                                                              const CollectionPlaces& places);

// The places JSON as stored; missing members read as empty, a member twice fails.
std::expected<CollectionPlaces, json::Error> parse_places(std::string_view text);

// A stored places column; NULL, and values that cannot be opened or read, give empty places
// (the latter with the warning "{kind} {id}: cannot read where it shows ({}); shown nowhere").
CollectionPlaces read_places(const ContentCipher& cipher, std::string_view kind_word, std::string_view id_text,
                             std::optional<ByteView> stored);

}  // namespace qm
