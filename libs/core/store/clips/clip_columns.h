#pragma once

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

// Columns 0 to 23 of a clip, then "collections" (24) and "assignments" (25, "<id>:<hex of
// data>" pieces in position order).
inline constexpr std::string_view kClipColumns =
    "c.id, c.type, c.content, c.source_app, c.source_process, c.created_at, c.pinned, c.size_bytes, c.blob_path, "
    "c.source_exe, c.visibility, c.without_own_rules, c.masked_by, c.saved, c.title, c.origin, "
    "c.original_content IS NOT NULL, c.last_pasted_at, c.text_trigger, c.trigger_ignore_case, c.source_site, "
    "c.cloud_opt_out, c.user_unmasked, c.quick_transform, "
    "(SELECT group_concat(cc.collection_id) FROM clip_collections cc WHERE cc.clip_id = c.id) AS collections, "
    "(SELECT group_concat(p, ',') FROM (SELECT a.id || ':' || hex(a.data) AS p FROM assignments a "
    "WHERE a.clip_id = c.id ORDER BY a.position)) AS assignments";

// The first 24 columns without the "c." prefix, for RETURNING clauses.
inline constexpr std::string_view kClipColumnsShort =
    "id, type, content, source_app, source_process, created_at, pinned, size_bytes, blob_path, source_exe, "
    "visibility, without_own_rules, masked_by, saved, title, origin, original_content IS NOT NULL, "
    "last_pasted_at, text_trigger, trigger_ignore_case, source_site, cloud_opt_out, user_unmasked, "
    "quick_transform";

}  // namespace qm
