#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/db/row_set.h"

namespace qm {

class SnapshotReader;
class SnapshotWriter;

// The words the trigram index cannot find (one or two characters) looked up in time that grows
// with their matches: every character of the search texts and every pair of neighbouring
// characters, each with the rowids of the search rows that hold it. It answers exactly what
// "instr(f.content, word) > 0" answers over the search table, because it is kept in step by the
// same upkeep operations.
//
// Changes wait for the end of the transaction they were made in: commit() applies them,
// roll_back() forgets them, so a rolled-back change leaves the index as it was.
class ShortWordIndex {
 public:
  // The rows of each key; what the index answers from.
  class Table {
   public:
    void add(std::int64_t rowid, std::span<const std::uint64_t> keys);
    void remove(std::int64_t rowid, std::span<const std::uint64_t> keys);
    void remove_all(const RowSet& rows);
    // Takes in every row of another table.
    void add_all(Table&& other);
    const RowSet* find(std::uint64_t key) const;
    // Search rows in all, texts without a character among them.
    std::size_t row_count() const { return rows_.size(); }
    std::size_t memory_bytes() const;
    // The table for the search snapshot, and back; read() gives none for bytes write() did not
    // write.
    void write(SnapshotWriter& out) const;
    static std::optional<Table> read(SnapshotReader& in);

   private:
    std::unordered_map<std::uint64_t, RowSet> sets_;
    RowSet rows_;
  };

  // The keys of a search text: each character, and each pair of neighbouring characters; sorted,
  // each once.
  static std::vector<std::uint64_t> keys_of(std::string_view text);
  // The key of a word of one or two characters; none for a longer word or one that is not
  // valid UTF-8.
  static std::optional<std::uint64_t> key_of(std::string_view word);

  // A search row was written, or removed (with its text while wants_old_text()), or every row
  // removed, or the whole table refilled (with the table built from its rows).
  void put(std::int64_t rowid, std::string_view text);
  void remove(std::int64_t rowid, std::optional<std::string_view> old_text);
  void clear();
  void replace(Table filled);
  // Whether a removal should bring the text it removes: up to kKeyedRemovals rows in one
  // transaction are taken out key by key; beyond that, every key is swept once at commit.
  bool wants_old_text() const;
  static constexpr std::size_t kKeyedRemovals = 1000;

  void commit();
  void roll_back();

  // The rowids whose search text holds every word, ascending; none when the index cannot answer
  // (a word it does not serve, or changes not yet committed).
  std::optional<std::vector<std::int64_t>> rows_with(std::span<const std::string> words) const;
  // Search rows of the committed table.
  std::size_t row_count() const { return table_.row_count(); }
  // The committed table (with no change pending: the search snapshot's).
  const Table& table() const { return table_; }
  bool changes_pending() const { return pending_.any; }
  // The committed table's memory.
  std::size_t memory_bytes() const { return table_.memory_bytes(); }

 private:
  struct Pending {
    bool any = false;
    std::optional<Table> base;  // the table emptied or refilled in this transaction
    RowSet removed;             // rows taken out of the base
    bool removed_keyed = true;  // every removed row has its keys below
    std::unordered_map<std::int64_t, std::vector<std::uint64_t>> removed_keys;
    std::map<std::int64_t, std::vector<std::uint64_t>> puts;  // rows written in this transaction
  };

  Table table_;
  Pending pending_;
};

}  // namespace qm
