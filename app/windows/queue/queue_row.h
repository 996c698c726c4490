#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/id.h"
#include "core/store/clips/masked_by.h"
#include "core/store/db/clip_kind.h"

namespace qm::app {

// A queued entry's place among a form's fields: the field's 1-based number and how many there are.
struct QueueFormField {
  std::size_t number = 0;
  std::size_t count = 0;
  bool operator==(const QueueFormField&) const = default;
};

// One row of the queue window: a clip shown with its content ("plain"), or one whose content is
// hidden ("masked"). The members of the other kind stay empty.
struct QueueRow {
  bool masked = false;
  std::uint64_t entry = 0;
  std::uint64_t position = 0;  // 1-based
  // plain
  Id id;
  ClipKind kind = ClipKind::Text;
  std::string preview;  // at most 120 characters and "…"
  bool is_code = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size;
  std::uint64_t file_count = 0;
  // masked
  std::optional<std::string> title;
  std::optional<MaskedBy> masked_by;
  std::string source_app;
  std::optional<std::string> source_site;

  std::optional<QueueFormField> form_field;
  bool operator==(const QueueRow&) const = default;
};

}  // namespace qm::app
