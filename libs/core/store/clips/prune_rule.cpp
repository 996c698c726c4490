#include "core/store/clips/prune_rule.h"

namespace qm {

namespace {

constexpr std::string_view kKeepNewest =
    "rowid IN (SELECT rowid FROM clips WHERE saved = 0 ORDER BY created_at DESC LIMIT -1 OFFSET ?) AND +pinned = 0";
constexpr std::string_view kUnsavedBefore = "(created_at < ? AND saved = 0 AND pinned = 0)";
constexpr std::string_view kAllBefore = "created_at < ?";

void add_piece(PruneWhere& where, std::string_view piece, std::int64_t value) {
  if (!where.text.empty()) where.text += " OR ";
  where.text += piece;
  where.params.push_back(value);
}

}  // namespace

std::optional<PruneWhere> prune_where(const PruneRule& rule) {
  PruneWhere where;
  if (rule.keep_newest) add_piece(where, kKeepNewest, *rule.keep_newest);
  if (rule.unsaved_before) add_piece(where, kUnsavedBefore, *rule.unsaved_before);
  if (rule.all_before) add_piece(where, kAllBefore, *rule.all_before);
  if (where.params.empty()) return std::nullopt;
  return where;
}

}  // namespace qm
