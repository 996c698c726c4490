#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/store_error.h"
#include "core/assignments/assignment_target.h"

namespace qm {

class ClipDatabase;

// An input field assigned within a place.
struct PlaceField {
  AssignmentTarget target;  // a Field target
  std::uint64_t clip_count = 0;
  bool operator==(const PlaceField&) const = default;
};

// A program or site that clips are assigned to, with the fields assigned within it.
struct PlaceGroup {
  std::string key;  // the host key
  std::vector<PlaceField> fields;
  AssignmentTarget target;             // an App or Site target
  std::uint64_t clip_count = 0;        // distinct clips assigned to the host or to its fields
  std::uint64_t unassigned_count = 0;  // saved clips from this source not assigned here
  bool operator==(const PlaceGroup&) const = default;
};

// A source of saved clips that has no assignment yet.
struct PlaceSuggestion {
  std::string key;
  AssignmentTarget target;
  std::uint64_t unassigned_count = 0;  // at least 1
  bool operator==(const PlaceSuggestion&) const = default;
};

struct AssignmentPlaces {
  std::vector<PlaceGroup> places;
  std::vector<PlaceSuggestion> suggestions;
  bool operator==(const AssignmentPlaces&) const = default;
};

// The places view: every program and site with assignments, their fields and counts, and the
// sources of saved clips not yet assigned anywhere. The rows are read under the store lock and
// regrouped after it is released.
std::expected<AssignmentPlaces, StoreError> list_assignment_sources(ClipDatabase& store);

}  // namespace qm
