#include "core/store/clips/clip_row.h"

#include <string_view>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/crypto/content_cipher.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/clips/clip_columns.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/sqlite_clip_store.h"

namespace qm {

namespace {

TimeMs time_or_epoch(std::int64_t ms) { return ms < kEarliestTime || ms > kLatestTime ? 0 : ms; }

std::optional<std::string> decrypt_optional_text(const ContentCipher& cipher, std::string_view id,
                                                 std::optional<ByteView> sealed, std::string_view what) {
  if (!sealed) return std::nullopt;
  auto plain = cipher.decrypt_text(*sealed);
  if (plain) return std::move(*plain);
  store_log().warn("clip {}: cannot decrypt its {} ({}); left out", id, what, plain.error().text());
  return std::nullopt;
}

}  // namespace

std::vector<Id> parse_collection_ids(const std::optional<std::string>& text) {
  std::vector<Id> out;
  if (!text) return out;
  std::string_view rest = *text;
  for (;;) {
    auto cut = rest.find(',');
    if (auto id = Id::parse(rest.substr(0, cut))) out.push_back(*id);
    if (cut == std::string_view::npos) return out;
    rest.remove_prefix(cut + 1);
  }
}

std::expected<std::optional<Clip>, StoreError> map_clip_row(const Statement& row, const ContentCipher& cipher) {
  using Unreadable = std::optional<Clip>;
  using enum ClipColumn;
  QM_ASSIGN_OR_RETURN(auto raw_id, row.text(column_index(Id)));
  auto id = Id::parse(raw_id);
  if (!id) {
    store_log().warn("clip row with invalid id {} skipped", raw_id);
    return Unreadable{};
  }
  Clip clip;
  clip.id = *id;
  std::string id_hex = id_text(*id);
  QM_ASSIGN_OR_RETURN(auto type, row.integer(column_index(Type)));
  auto kind = clip_kind_from_number(type);
  if (!kind) {
    store_log().warn("clip {}: unknown type {} skipped", id_hex, type);
    return Unreadable{};
  }
  clip.kind = *kind;
  QM_ASSIGN_OR_RETURN(auto sealed, row.blob(column_index(Content)));
  auto content = cipher.decrypt_text(sealed);
  if (!content) {
    store_log().warn("clip {}: cannot decrypt content ({}); skipped", id_hex, content.error().text());
    return Unreadable{};
  }
  clip.content = std::move(*content);
  QM_ASSIGN_OR_RETURN(auto created, row.integer(column_index(CreatedAt)));
  clip.created_at = time_or_epoch(created);

  int columns = row.column_count();
  if (columns > column_index(Collections) && row.column_name(column_index(Collections)) == kCollectionsName) {
    QM_ASSIGN_OR_RETURN(auto collections, row.opt_text(column_index(Collections)));
    clip.collections = parse_collection_ids(collections);
  }
  if (columns > column_index(Assignments) && row.column_name(column_index(Assignments)) == kAssignmentsName) {
    QM_ASSIGN_OR_RETURN(auto assignments, row.opt_text(column_index(Assignments)));
    std::optional<std::string_view> column;
    if (assignments) column = *assignments;
    for (auto& marked : decode_assignment_group(cipher, id_hex, column))
      clip.assignments.push_back(std::move(marked.assignment));
  }

  QM_ASSIGN_OR_RETURN(auto source_app, row.opt_text(column_index(SourceApp)));
  QM_ASSIGN_OR_RETURN(auto source_process, row.opt_text(column_index(SourceProcess)));
  QM_ASSIGN_OR_RETURN(auto pinned, row.flag(column_index(Pinned)));
  QM_ASSIGN_OR_RETURN(auto size, row.integer(column_index(SizeBytes)));
  QM_ASSIGN_OR_RETURN(auto blob_path, row.opt_text(column_index(BlobPath)));
  QM_ASSIGN_OR_RETURN(auto source_exe, row.opt_text(column_index(SourceExe)));
  QM_ASSIGN_OR_RETURN(auto site, row.opt_blob(column_index(SourceSite)));
  QM_ASSIGN_OR_RETURN(auto masked, row.flag(column_index(Visibility)));
  QM_ASSIGN_OR_RETURN(auto masked_by, row.opt_blob(column_index(MaskedBy)));
  QM_ASSIGN_OR_RETURN(auto without_own_rules, row.flag(column_index(WithoutOwnRules)));
  QM_ASSIGN_OR_RETURN(auto saved, row.flag(column_index(Saved)));
  QM_ASSIGN_OR_RETURN(auto title, row.opt_blob(column_index(Title)));
  QM_ASSIGN_OR_RETURN(auto origin, row.integer(column_index(Origin)));
  QM_ASSIGN_OR_RETURN(auto has_original, row.flag(column_index(HasOriginal)));
  QM_ASSIGN_OR_RETURN(auto pasted, row.opt_integer(column_index(LastPastedAt)));
  QM_ASSIGN_OR_RETURN(auto trigger, row.opt_text(column_index(TextTrigger)));
  QM_ASSIGN_OR_RETURN(auto ignore_case, row.flag(column_index(TriggerIgnoreCase)));
  QM_ASSIGN_OR_RETURN(auto transform, row.opt_text(column_index(QuickTransform)));
  QM_ASSIGN_OR_RETURN(auto cloud_opt_out, row.flag(column_index(CloudOptOut)));
  QM_ASSIGN_OR_RETURN(auto user_unmasked, row.flag(column_index(UserUnmasked)));

  clip.source_app = std::move(source_app);
  clip.source_process = std::move(source_process);
  clip.pinned = pinned;
  clip.size_bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
  clip.blob_path = std::move(blob_path);
  clip.source_exe = std::move(source_exe);
  clip.source_site = decrypt_optional_text(cipher, id_hex, site, "website");
  clip.masked = masked;
  clip.masked_by = decode_masked_by(id_hex, cipher, masked_by);
  clip.without_own_rules = without_own_rules;
  clip.saved = saved;
  clip.title = decrypt_optional_text(cipher, id_hex, title, "title");
  clip.origin = clip_origin_from_number(origin);
  clip.has_original = has_original;
  if (pasted && *pasted >= kEarliestTime && *pasted <= kLatestTime) clip.last_pasted_at = *pasted;
  clip.text_trigger = std::move(trigger);
  clip.trigger_ignore_case = ignore_case;
  if (transform) clip.quick_transform = find_transform(*transform);
  clip.cloud_opt_out = cloud_opt_out;
  clip.user_unmasked = user_unmasked;
  return std::optional<Clip>{std::move(clip)};
}

namespace {

std::optional<Bytes> decrypt_part(const ContentCipher& cipher, std::string_view id, std::optional<ByteView> sealed,
                                  std::string_view what) {
  if (!sealed) return std::nullopt;
  auto plain = cipher.decrypt(*sealed);
  if (plain) return std::move(*plain);
  store_log().warn("clip {}: cannot decrypt its {} formatting ({}); left out", id, what, plain.error().text());
  return std::nullopt;
}

std::optional<RichParts> rich_of(std::optional<Bytes> rtf, std::optional<Bytes> html) {
  RichParts parts{std::move(rtf), std::move(html)};
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<OriginalContent> decrypt_original(const ContentCipher& cipher, std::string_view id_text,
                                                std::optional<ByteView> content, std::optional<ByteView> rtf,
                                                std::optional<ByteView> html) {
  if (!content) return std::nullopt;
  auto text = cipher.decrypt_text(*content);
  if (!text) {
    store_log().warn("clip {}: cannot decrypt its original ({}); left out", id_text, text.error().text());
    return std::nullopt;
  }
  return OriginalContent{std::move(*text), rich_of(decrypt_part(cipher, id_text, rtf, "original RTF"),
                                                   decrypt_part(cipher, id_text, html, "original HTML"))};
}

std::expected<std::optional<RemovedRowResult>, StoreError> read_removed_row(Statement& statement,
                                                                            const ContentCipher& cipher) {
  using enum RemovedColumn;
  QM_ASSIGN_OR_RETURN(auto stepped, statement.step());
  if (!stepped) return std::optional<RemovedRowResult>{};
  QM_ASSIGN_OR_RETURN(auto rowid, statement.integer(column_index(Rowid)));
  QM_ASSIGN_OR_RETURN(auto clip, map_clip_row(statement, cipher));
  if (!clip) return std::optional<RemovedRowResult>{UnreadableRow{rowid}};

  std::string id = id_text(clip->id);
  QM_ASSIGN_OR_RETURN(auto rtf, statement.opt_blob(column_index(RichRtf)));
  QM_ASSIGN_OR_RETURN(auto html, statement.opt_blob(column_index(RichHtml)));
  QM_ASSIGN_OR_RETURN(auto original, statement.opt_blob(column_index(OriginalContent)));
  QM_ASSIGN_OR_RETURN(auto original_rtf, statement.opt_blob(column_index(OriginalRichRtf)));
  QM_ASSIGN_OR_RETURN(auto original_html, statement.opt_blob(column_index(OriginalRichHtml)));

  RemovedRow removed{rowid, std::move(*clip), std::nullopt, std::nullopt};
  removed.rich = rich_of(decrypt_part(cipher, id, rtf, "RTF"), decrypt_part(cipher, id, html, "HTML"));
  removed.original = decrypt_original(cipher, id, original, original_rtf, original_html);
  return std::optional<RemovedRowResult>{std::move(removed)};
}

std::expected<std::optional<Clip>, StoreError> read_clip(Connection& db, const ContentCipher& cipher,
                                                         std::string_view id_text) {
  static const std::string kSelect = fmt::format("SELECT {} FROM clips c WHERE c.id = ?", kClipColumns);
  QM_ASSIGN_OR_RETURN(auto clip, query_one(db, cached(kSelect), {SqlValue::text(std::string(id_text))},
                                           [&](const Statement& row) { return map_clip_row(row, cipher); }));
  if (!clip) return std::optional<Clip>{};
  return std::move(*clip);
}

}  // namespace qm
