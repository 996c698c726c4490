#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace qm {

// The column lists of the statements that read whole clips.
//
// Ordered lists inside one column (a clip's assignments) are built with
// group_concat over an ordered sub-select instead of group_concat(... ORDER BY ...), which
// SQLite accepts only from 3.44. SQLite keeps the ORDER BY of a FROM-clause sub-select whose
// outer query aggregates with anything but count(), min() or max(), so group_concat sees the
// rows in that order; tests check the order.
//
// SQLite needed by the store: 3.35.5 or later (ALTER TABLE ... DROP COLUMN of the step to
// version 12 and RETURNING came in 3.35.0, and DROP COLUMN could damage files before 3.35.5;
// the FTS5 trigram tokenizer with case_sensitive came in 3.34.0). Debian 12 ships 3.40.1.

// The columns of a clip, in the order every clip statement returns them. The column lists are
// joined at compile time from kClipColumnTable, whose rows are checked to follow this order, so
// a name and its position cannot drift apart.
enum class ClipColumn : int {
  Id,
  Type,
  Content,
  SourceApp,
  SourceProcess,
  CreatedAt,
  Pinned,
  SizeBytes,
  BlobPath,
  SourceExe,
  Visibility,
  WithoutOwnRules,
  MaskedBy,
  Saved,
  Title,
  Origin,
  HasOriginal,
  LastPastedAt,
  TextTrigger,
  TriggerIgnoreCase,
  SourceSite,
  CloudOptOut,
  UserUnmasked,
  QuickTransform,
  // Only in kClipColumns, after the short list:
  Collections,  // "collections": the collection ids joined by ","
  Assignments,  // "assignments": "<id>:<hex of data>" pieces in position order
};

// The column's position in a row.
constexpr int column_index(ClipColumn column) { return static_cast<int>(column); }

// Each column of the short list with its expression (without the "c." that kClipColumns puts in
// front), row i for column i.
struct ClipColumnText {
  ClipColumn column;
  std::string_view expression;
};
inline constexpr ClipColumnText kClipColumnTable[] = {
    {ClipColumn::Id, "id"},
    {ClipColumn::Type, "type"},
    {ClipColumn::Content, "content"},
    {ClipColumn::SourceApp, "source_app"},
    {ClipColumn::SourceProcess, "source_process"},
    {ClipColumn::CreatedAt, "created_at"},
    {ClipColumn::Pinned, "pinned"},
    {ClipColumn::SizeBytes, "size_bytes"},
    {ClipColumn::BlobPath, "blob_path"},
    {ClipColumn::SourceExe, "source_exe"},
    {ClipColumn::Visibility, "visibility"},
    {ClipColumn::WithoutOwnRules, "without_own_rules"},
    {ClipColumn::MaskedBy, "masked_by"},
    {ClipColumn::Saved, "saved"},
    {ClipColumn::Title, "title"},
    {ClipColumn::Origin, "origin"},
    {ClipColumn::HasOriginal, "original_content IS NOT NULL"},
    {ClipColumn::LastPastedAt, "last_pasted_at"},
    {ClipColumn::TextTrigger, "text_trigger"},
    {ClipColumn::TriggerIgnoreCase, "trigger_ignore_case"},
    {ClipColumn::SourceSite, "source_site"},
    {ClipColumn::CloudOptOut, "cloud_opt_out"},
    {ClipColumn::UserUnmasked, "user_unmasked"},
    {ClipColumn::QuickTransform, "quick_transform"},
};
inline constexpr int kShortClipColumnCount = column_index(ClipColumn::Collections);

template <typename Row, std::size_t N>
constexpr bool rows_in_column_order(const Row (&rows)[N], int first) {
  for (std::size_t i = 0; i < N; ++i)
    if (column_index(rows[i].column) != first + static_cast<int>(i)) return false;
  return true;
}
static_assert(std::size(kClipColumnTable) == kShortClipColumnCount && rows_in_column_order(kClipColumnTable, 0));

inline constexpr std::string_view kCollectionsColumn =
    "(SELECT group_concat(cc.collection_id) FROM clip_collections cc WHERE cc.clip_id = c.id) AS collections";
inline constexpr std::string_view kAssignmentsColumn =
    "(SELECT group_concat(p, ',') FROM (SELECT a.id || ':' || hex(a.data) AS p FROM assignments a "
    "WHERE a.clip_id = c.id ORDER BY a.position)) AS assignments";
// The names a statement gives those two columns; the row reader reads them only when present.
inline constexpr std::string_view kCollectionsName = "collections";
inline constexpr std::string_view kAssignmentsName = "assignments";

// What a statement that removes a clip for its undo record returns after the short list.
enum class RemovedColumn : int {
  RichRtf = kShortClipColumnCount,
  RichHtml,
  OriginalContent,
  OriginalRichRtf,
  OriginalRichHtml,
  Rowid,
};
constexpr int column_index(RemovedColumn column) { return static_cast<int>(column); }
struct RemovedColumnText {
  RemovedColumn column;
  std::string_view expression;
};
inline constexpr RemovedColumnText kRemovedColumnTable[] = {
    {RemovedColumn::RichRtf, "rich_rtf"},
    {RemovedColumn::RichHtml, "rich_html"},
    {RemovedColumn::OriginalContent, "original_content"},
    {RemovedColumn::OriginalRichRtf, "original_rich_rtf"},
    {RemovedColumn::OriginalRichHtml, "original_rich_html"},
    {RemovedColumn::Rowid, "rowid"},
};
static_assert(rows_in_column_order(kRemovedColumnTable, kShortClipColumnCount));

static_assert(kCollectionsColumn.ends_with(kCollectionsName) && kAssignmentsColumn.ends_with(kAssignmentsName));

namespace clip_columns_detail {

// Column lists joined by ", " at compile time.
template <std::size_t N>
struct ColumnText {
  char text[N + 1] = {};
  constexpr std::string_view view() const { return {text, N}; }
};

template <typename Row, std::size_t M>
constexpr std::size_t joined_length(const Row (&rows)[M], std::string_view prefix,
                                    std::initializer_list<std::string_view> tail) {
  std::size_t n = 0;
  for (const Row& row : rows) n += (n ? 2 : 0) + prefix.size() + row.expression.size();
  for (std::string_view t : tail) n += 2 + t.size();
  return n;
}

// The expressions, each after `prefix`, then the `tail` pieces.
template <std::size_t N, typename Row, std::size_t M>
constexpr ColumnText<N> join(const Row (&rows)[M], std::string_view prefix,
                             std::initializer_list<std::string_view> tail) {
  ColumnText<N> out;
  std::size_t at = 0;
  auto put = [&](std::string_view piece) {
    for (char ch : piece) out.text[at++] = ch;
  };
  for (const Row& row : rows) {
    if (at) put(", ");
    put(prefix);
    put(row.expression);
  }
  for (std::string_view t : tail) {
    put(", ");
    put(t);
  }
  return out;
}

inline constexpr auto kLong = join<joined_length(kClipColumnTable, "c.", {kCollectionsColumn, kAssignmentsColumn})>(
    kClipColumnTable, "c.", {kCollectionsColumn, kAssignmentsColumn});
inline constexpr auto kShort = join<joined_length(kClipColumnTable, "", {})>(kClipColumnTable, "", {});
inline constexpr auto kRemoved = join<joined_length(kRemovedColumnTable, "", {})>(kRemovedColumnTable, "", {});

}  // namespace clip_columns_detail

// Every column of `clips c`, the collections and the assignments included.
inline constexpr std::string_view kClipColumns = clip_columns_detail::kLong.view();

// The short list without the "c." prefix, for RETURNING clauses.
inline constexpr std::string_view kClipColumnsShort = clip_columns_detail::kShort.view();

// The columns after the short list in the RETURNING clause of a removal with undo record.
inline constexpr std::string_view kRemovedColumns = clip_columns_detail::kRemoved.view();

}  // namespace qm
