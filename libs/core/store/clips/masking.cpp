#include "core/store/clips/masking.h"

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "core/store/clips/clip_change.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/clip_kind.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

// The text clips in storage order by a scan of the table: through the type's index the planner
// would copy every row into a temporary tree to sort it by rowid, half as long again for a pass.
constexpr std::string_view kMaskingCandidates =
    "SELECT id, type, content, saved OR pinned, visibility, user_unmasked, original_content FROM clips NOT INDEXED "
    "WHERE type = ?1 ORDER BY rowid";
constexpr std::string_view kMaskByRule =
    "UPDATE clips SET visibility = 1, masked_by = ?1, user_masked = 0 WHERE id = ?2 AND type = ?3 AND "
    "visibility = 0 AND user_unmasked = 0";
constexpr std::string_view kMaskByUser =
    "UPDATE clips SET visibility = 1, user_masked = 1, user_unmasked = 0, masked_by = ?1 WHERE id = ?2 AND "
    "visibility = 0";
constexpr std::string_view kUnmask =
    "UPDATE clips SET visibility = 0, user_masked = 0, user_unmasked = 1, masked_by = NULL WHERE id = ? AND "
    "visibility = 1";

// The candidate's id, kind and content as the clip reader takes them; none when the reader
// would skip the row (it logs why).
std::expected<std::optional<std::pair<Id, std::string>>, StoreError> read_candidate_head(const Statement& row,
                                                                                         const ContentCipher& cipher) {
  using Head = std::optional<std::pair<Id, std::string>>;
  QM_ASSIGN_OR_RETURN(const std::string_view id_text_read, row.text_view(0));
  auto id = Id::parse(id_text_read);
  if (!id) {
    store_log().warn("clip row with invalid id {} skipped", id_text_read);
    return Head{};
  }
  QM_ASSIGN_OR_RETURN(auto type, row.integer(1));
  if (!clip_kind_from_number(type)) {
    store_log().warn("clip {}: unknown type {} skipped", id_text(*id), type);
    return Head{};
  }
  QM_ASSIGN_OR_RETURN(auto sealed, row.blob(2));
  auto content = cipher.decrypt_text(sealed);
  if (!content) {
    store_log().warn("clip {}: cannot decrypt content ({}); skipped", id_text(*id), content.error().text());
    return Head{};
  }
  return Head{std::pair{*id, std::move(*content)}};
}

}  // namespace

std::expected<void, StoreError> clips_for_masking(ClipDatabase& store, const MaskingVisitor& visit) {
  auto locked = store.lock();
  SqlValues text_kind{SqlValue::integer(static_cast<std::int64_t>(ClipKind::Text))};
  return for_each_row(locked.db(), kMaskingCandidates, text_kind,
                      [&](const Statement& row) -> std::expected<void, StoreError> {
                        QM_ASSIGN_OR_RETURN(auto head, read_candidate_head(row, locked.cipher()));
                        if (!head) return {};
                        QM_ASSIGN_OR_RETURN(auto sealed_original, row.opt_blob(6));
                        std::optional<std::string> original;
                        if (sealed_original) {
                          auto plain = locked.cipher().decrypt_text(*sealed_original);
                          if (plain)
                            original = std::move(*plain);
                          else
                            store_log().warn("clip {}: cannot decrypt its original ({}); left out",
                                             id_text(head->first), plain.error().text());
                        }
                        QM_ASSIGN_OR_RETURN(auto kept, row.flag(3));
                        QM_ASSIGN_OR_RETURN(auto visibility, row.integer(4));
                        QM_ASSIGN_OR_RETURN(auto unmasked, row.flag(5));
                        MaskingCandidate candidate{
                            head->first,     original ? std::optional<std::string_view>(*original) : std::nullopt,
                            head->second,    kept,
                            visibility != 0, unmasked};
                        visit(candidate);
                        return {};
                      });
}

std::expected<std::uint64_t, StoreError> mask_by_rule(ClipDatabase& store, const std::vector<Id>& clip_ids,
                                                      const std::optional<MaskedBy>& reason) {
  QM_ASSIGN_OR_RETURN(auto encoded, encode_masked_by(store.cipher(), reason));
  SqlValue reason_value = SqlValue::opt_blob(std::move(encoded));
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  std::uint64_t masked = 0;
  for (const Id& clip_id : clip_ids) {
    std::string id = id_text(clip_id);
    SqlValues values{reason_value, SqlValue::text(id), SqlValue::integer(static_cast<std::int64_t>(ClipKind::Text))};
    QM_ASSIGN_OR_RETURN(auto changed, run_changes(db, cached(kMaskByRule), values));
    if (changed == 0) continue;
    QM_TRY(refresh_search_row(db, locked.cipher(), id));
    ++masked;
  }
  QM_TRY(tx.commit());
  return masked;
}

std::expected<bool, StoreError> mask_by_user(ClipDatabase& store, const Id& clip_id) {
  QM_ASSIGN_OR_RETURN(auto encoded, encode_masked_by(store.cipher(), MaskedBy{MaskedBy::User{}}));
  std::string id = id_text(clip_id);
  return change_clip(store, kMaskByUser, {SqlValue::opt_blob(std::move(encoded)), SqlValue::text(id)}, id);
}

std::expected<bool, StoreError> unmask_clip(ClipDatabase& store, const Id& clip_id) {
  std::string id = id_text(clip_id);
  return change_clip(store, kUnmask, {SqlValue::text(id)}, id);
}

nlohmann::ordered_json clip_preview_json(const ClipPreview& preview) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (auto* title = std::get_if<ClipPreview::Title>(&preview.value)) {
    out["kind"] = "title";
    out["text"] = title->text;
  } else if (auto* text = std::get_if<ClipPreview::Text>(&preview.value)) {
    out["kind"] = "text";
    out["text"] = text->text;
  } else {
    out["kind"] = "masked";
    masked_by_json(out, std::get<ClipPreview::Masked>(preview.value).masked_by);
  }
  return out;
}

}  // namespace qm
