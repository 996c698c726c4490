#include "core/store/db/search_row.h"

#include "base/expected_macros.h"
#include "base/id.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/clip_kind.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"

namespace qm {

SealedSearchRow read_sealed_row(const Statement& row) {
  return SealedSearchRow{row.text(0), row.integer(1), row.blob_bytes(2), row.opt_blob_bytes(4), row.integer(3),
                         row.integer(5)};
}

std::expected<std::optional<SearchEntry>, StoreError> open_search_row(const SealedSearchRow& row,
                                                                      const ContentCipher& cipher, bool report) {
  using Skip = std::optional<SearchEntry>;
  QM_ASSIGN_OR_RETURN(const auto& raw_id, row.id);
  auto id = Id::parse(raw_id);
  if (!id) {
    if (report) store_log().warn("clip row with invalid id {} skipped", raw_id);
    return Skip{};
  }
  std::string id_hex = id_text(*id);
  QM_ASSIGN_OR_RETURN(auto type, row.type);
  auto kind = clip_kind_from_number(type);
  if (!kind) {
    if (report) store_log().warn("clip {}: unknown type {} skipped", id_hex, type);
    return Skip{};
  }
  QM_ASSIGN_OR_RETURN(const auto& sealed, row.content);
  auto content = cipher.decrypt_text(sealed);
  if (!content) {
    if (report) store_log().warn("clip {}: cannot decrypt content ({}); skipped", id_hex, content.error().text());
    return Skip{};
  }
  QM_ASSIGN_OR_RETURN(const auto& sealed_title, row.title);
  std::optional<std::string> title;
  if (sealed_title) {
    auto plain = cipher.decrypt_text(*sealed_title);
    if (plain)
      title = std::move(*plain);
    else if (report)
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", id_hex, "title", plain.error().text());
  }
  QM_ASSIGN_OR_RETURN(auto visibility, row.visibility);
  auto text = fts_text_of(*kind, visibility != 0, *content, title);
  if (!text) return Skip{};
  QM_ASSIGN_OR_RETURN(auto rowid, row.rowid);
  return SearchEntry{std::move(id_hex), rowid, std::move(*text)};
}

std::expected<std::optional<SearchEntry>, StoreError> read_search_row(const Statement& row,
                                                                      const ContentCipher& cipher) {
  return open_search_row(read_sealed_row(row), cipher);
}

}  // namespace qm
