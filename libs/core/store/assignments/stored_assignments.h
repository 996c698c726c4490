#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/assignments/stored_assignment.h"
#include "core/crypto/content_cipher.h"

namespace qm {

class Statement;

// Marks kept for rewritten assignments, by assignment id.
using ReminderMarks = std::map<Id, ReminderMark>;

// One entry per target (the first wins), targets cleaned, field targets without quick transform,
// schedules tidied: days sorted and unique, a window kept only when from < until <= 1440, the
// reminder only with its window; an empty day list means no schedule.
std::vector<StoredAssignment> normalize_assignments(std::span<const StoredAssignment> entries);

// The keyed hash that the `target_key` column holds: of "assignment:" followed by the key text.
ContentCipher::Hash target_key_hash(const ContentCipher& cipher, std::string_view key_text);

struct EncodedAssignment {
  Bytes data;        // the sealed JSON of the record
  Bytes target_key;  // target_key_hash of the target's key
};

std::expected<EncodedAssignment, StoreError> encode_assignment(const ContentCipher& cipher,
                                                               const StoredAssignment& entry,
                                                               const std::optional<ReminderMark>& mark);

// One row back into a record, or why it cannot be read: "id", "crypto", "syntax", "eof", "data".
std::expected<MarkedAssignment, std::string> read_assignment(const ContentCipher& cipher, std::string_view id_text,
                                                             ByteView data);

// As read_assignment; an unreadable row is logged ("clip {}: cannot read assignment {} ({});
// left out") and gives nothing.
std::optional<MarkedAssignment> read_assignment_logged(const ContentCipher& cipher, std::string_view clip_id_text,
                                                       std::string_view id_text, ByteView data);

// The readable assignments of a clip from its row's `assignments` column: "id:HEX" pieces joined
// by ",", in position order; NULL gives none. Malformed pieces are skipped without a log line.
std::vector<MarkedAssignment> decode_assignment_group(const ContentCipher& cipher, std::string_view clip_id_text,
                                                      std::optional<std::string_view> column);

// A row of the `assignments` table as a listing reads it.
struct RawAssignmentRow {
  std::string clip_id_text;
  std::string id_text;
  Bytes data;
};

// Columns 0 to 2 (clip_id, id, data) of a statement that lists assignment rows.
std::expected<RawAssignmentRow, StoreError> read_raw_assignment_row(const Statement& row);

struct AssignmentRow {
  std::string clip_id_text;
  Id clip_id;
  StoredAssignment assignment;
  std::optional<ReminderMark> mark;
};

// The readable rows, in order; rows whose clip id is no id are skipped silently, unreadable
// assignments with a log line.
std::vector<AssignmentRow> read_assignment_rows(const ContentCipher& cipher, std::span<const RawAssignmentRow> rows);

// For each row with a Field target: its clip id text and the keyed hash of its host key (the
// site or program the field lies in).
std::vector<std::pair<std::string, ContentCipher::Hash>> field_host_key_hashes(const ContentCipher& cipher,
                                                                               std::span<const AssignmentRow> rows);

}  // namespace qm
