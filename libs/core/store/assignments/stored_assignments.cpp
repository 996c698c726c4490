#include "core/store/assignments/stored_assignments.h"

#include <algorithm>
#include <set>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"

namespace qm {
namespace {

constexpr std::uint16_t kMinutesPerDay = 1440;

std::optional<Schedule> tidy_schedule(const std::optional<Schedule>& schedule) {
  if (!schedule || schedule->days.empty()) return std::nullopt;
  Schedule out;
  out.days = schedule->days;
  std::sort(out.days.begin(), out.days.end());
  out.days.erase(std::unique(out.days.begin(), out.days.end()), out.days.end());
  const auto& hours = schedule->hours;
  if (hours && hours->from < hours->until && hours->until <= kMinutesPerDay) {
    out.hours = hours;
    out.remind = schedule->remind;
  }
  return out;
}

}  // namespace

std::vector<StoredAssignment> normalize_assignments(std::span<const StoredAssignment> entries) {
  std::vector<StoredAssignment> kept;
  std::set<std::string> keys;
  for (const StoredAssignment& entry : entries) {
    auto target = normalize_target(entry.target);
    if (!target) continue;
    if (!keys.insert(assignment_target_key(*target)).second) continue;
    StoredAssignment out;
    out.id = entry.id;
    out.quick_transform = target->field() ? std::nullopt : entry.quick_transform;
    out.target = std::move(*target);
    out.schedule = tidy_schedule(entry.schedule);
    kept.push_back(std::move(out));
  }
  return kept;
}

ContentCipher::Hash target_key_hash(const ContentCipher& cipher, std::string_view key_text) {
  std::string text = "assignment:";
  text += key_text;
  return cipher.keyed_hash(as_bytes(text));
}

std::expected<EncodedAssignment, StoreError> encode_assignment(const ContentCipher& cipher,
                                                               const StoredAssignment& entry,
                                                               const std::optional<ReminderMark>& mark) {
  std::string json = stored_assignment_text(entry, mark);
  QM_ASSIGN_OR_RETURN(auto data, cipher.encrypt(as_bytes(json)));
  auto hash = target_key_hash(cipher, assignment_target_key(entry.target));
  return EncodedAssignment{std::move(data), Bytes(hash.begin(), hash.end())};
}

std::expected<MarkedAssignment, std::string> read_assignment(const ContentCipher& cipher, std::string_view id_text,
                                                             ByteView data) {
  auto id = Id::parse(id_text);
  if (!id) return std::unexpected("id");
  auto plain = cipher.decrypt(data);
  if (!plain) return std::unexpected("crypto");
  auto node = json::parse(as_text(*plain));
  if (!node) return std::unexpected(json::ended_early(node.error()) ? "eof" : "syntax");
  auto read = read_stored_assignment(*node, *id);
  if (!read) return std::unexpected("data");
  return std::move(*read);
}

std::optional<MarkedAssignment> read_assignment_logged(const ContentCipher& cipher, std::string_view clip_id_text,
                                                       std::string_view id_text, ByteView data) {
  auto read = read_assignment(cipher, id_text, data);
  if (read) return std::move(*read);
  store_log().warn("clip {}: cannot read assignment {} ({}); left out", clip_id_text, id_text, read.error());
  return std::nullopt;
}

std::vector<MarkedAssignment> decode_assignment_group(const ContentCipher& cipher, std::string_view clip_id_text,
                                                      std::optional<std::string_view> column) {
  std::vector<MarkedAssignment> out;
  if (!column) return out;
  std::string_view rest = *column;
  for (;;) {
    auto comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    if (auto colon = piece.find(':'); colon != std::string_view::npos) {
      auto data = hex_decode(piece.substr(colon + 1));
      if (data) {
        if (auto read = read_assignment_logged(cipher, clip_id_text, piece.substr(0, colon), *data)) {
          out.push_back(std::move(*read));
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::vector<AssignmentRow> read_assignment_rows(const ContentCipher& cipher, std::span<const RawAssignmentRow> rows) {
  std::vector<AssignmentRow> out;
  for (const RawAssignmentRow& row : rows) {
    auto clip_id = Id::parse(row.clip_id_text);
    if (!clip_id) continue;
    auto read = read_assignment_logged(cipher, row.clip_id_text, row.id_text, row.data);
    if (!read) continue;
    out.push_back({row.clip_id_text, *clip_id, std::move(read->assignment), read->mark});
  }
  return out;
}

std::vector<std::pair<std::string, ContentCipher::Hash>> field_host_key_hashes(const ContentCipher& cipher,
                                                                               std::span<const AssignmentRow> rows) {
  std::vector<std::pair<std::string, ContentCipher::Hash>> out;
  for (const AssignmentRow& row : rows) {
    if (!row.assignment.target.field()) continue;
    out.emplace_back(row.clip_id_text, target_key_hash(cipher, assignment_target_key_of_input(row.assignment.target)));
  }
  return out;
}

std::expected<RawAssignmentRow, StoreError> read_raw_assignment_row(const Statement& row) {
  QM_ASSIGN_OR_RETURN(auto clip, row.text(0));
  QM_ASSIGN_OR_RETURN(auto id, row.text(1));
  QM_ASSIGN_OR_RETURN(auto data, row.blob_bytes(2));
  return RawAssignmentRow{std::move(clip), std::move(id), std::move(data)};
}

}  // namespace qm
