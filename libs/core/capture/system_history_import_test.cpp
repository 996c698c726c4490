#include "core/capture/system_history_import.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

HistoryEntry text_entry(std::string id, std::string text) {
  HistoryEntry entry;
  entry.id = std::move(id);
  entry.text = std::move(text);
  return entry;
}

std::vector<bool> pinned_flags(const TakeoverList& list) {
  std::vector<bool> out;
  for (const auto& item : list.entries) out.push_back(item.pinned);
  return out;
}

// The entries still listed after a clear mark the pinned ones: by id, else by content, each
// marking one entry at most.
TEST(MarkPinnedEntries, EachRemainingEntryMarksOneListedEntry) {
  const struct {
    const char* what;
    std::vector<HistoryEntry> listed;
    std::vector<HistoryEntry> remaining;
    std::vector<bool> want;
  } rows[] = {
      {"by id", {text_entry("{a}", "x"), text_entry("{b}", "y")}, {text_entry("{b}", "changed")}, {false, true}},
      {"by content without an id", {text_entry("{a}", "x"), text_entry("{b}", "y")}, {text_entry("", "x")},
       {true, false}},
      {"by content when the id is unknown", {text_entry("{a}", "x")}, {text_entry("{z}", "x")}, {true}},
      {"two equal entries, one pinned", {text_entry("", "same"), text_entry("", "same")}, {text_entry("", "same")},
       {true, false}},
      {"a remaining entry without content", {text_entry("", "x")}, {HistoryEntry{}}, {false}},
      {"nothing remains", {text_entry("{a}", "x")}, {}, {false}},
  };
  for (const auto& row : rows) {
    const TakeoverList list = mark_pinned_entries(row.listed, row.remaining);
    EXPECT_EQ(pinned_flags(list), row.want) << row.what;
    EXPECT_EQ(list.written_back + list.failed, 0u) << row.what;
  }
}

}  // namespace
}  // namespace qm
