#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

class SnapshotReader;
class SnapshotWriter;

// A set of rowids, small for rare members and for common ones alike: the rowids are cut into
// blocks of 65,536 by their high bits; a block holds a sorted list of its 16-bit low parts while
// it has few members and a bitmap of 8 KiB once the list would be larger.
class RowSet {
 public:
  void insert(std::int64_t rowid);
  void erase(std::int64_t rowid);
  // Inserts every member of `more`.
  void insert_all(const RowSet& more);
  // Erases every member of `gone`.
  void erase_all(const RowSet& gone);
  bool contains(std::int64_t rowid) const;
  bool empty() const { return blocks_.empty(); }
  std::size_t size() const;
  // The members in ascending order.
  std::vector<std::int64_t> rows() const;
  std::size_t memory_bytes() const;

  // The set block by block, as read() takes it back; read() gives none for bytes that are not a
  // set write() wrote (blocks out of order, counts that do not match their members).
  void write(SnapshotWriter& out) const;
  static std::optional<RowSet> read(SnapshotReader& in);

 private:
  struct Block {
    std::int64_t high = 0;
    std::uint32_t count = 0;
    bool bitmap = false;
    // Sorted low parts, or (bitmap) 4096 words whose bit i % 16 of word i / 16 stands for i.
    std::vector<std::uint16_t> data;
  };
  Block* find(std::int64_t high);
  const Block* find(std::int64_t high) const;
  static bool holds(const Block& block, std::uint16_t low);
  static void to_bitmap(Block& block);
  static void to_list(Block& block);
  static void erase_low(Block& block, std::uint16_t low);

  std::vector<Block> blocks_;  // by `high`, ascending; none empty
};

}  // namespace qm
