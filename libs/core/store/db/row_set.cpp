#include "core/store/db/row_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>

#include "core/store/db/snapshot_bytes.h"

namespace qm {

namespace {

// A list of more than kListMost low parts takes more room than the bitmap; a bitmap that falls to
// kListMost / 2 members turns back into a list (not at once, so that a member coming and going at
// the threshold does not convert the block each time).
constexpr std::uint32_t kListMost = 4096;
constexpr std::size_t kBitmapWords = 65536 / 16;

std::int64_t high_of(std::int64_t rowid) { return rowid >> 16; }
std::uint16_t low_of(std::int64_t rowid) { return static_cast<std::uint16_t>(rowid & 0xFFFF); }
std::uint16_t bit_of(std::uint16_t low) { return static_cast<std::uint16_t>(1u << (low % 16)); }

}  // namespace

RowSet::Block* RowSet::find(std::int64_t high) {
  auto it = std::lower_bound(blocks_.begin(), blocks_.end(), high,
                             [](const Block& b, std::int64_t h) { return b.high < h; });
  return it != blocks_.end() && it->high == high ? &*it : nullptr;
}

const RowSet::Block* RowSet::find(std::int64_t high) const { return const_cast<RowSet*>(this)->find(high); }

bool RowSet::holds(const Block& block, std::uint16_t low) {
  if (block.bitmap) return (block.data[low / 16] & bit_of(low)) != 0;
  return std::binary_search(block.data.begin(), block.data.end(), low);
}

void RowSet::to_bitmap(Block& block) {
  std::vector<std::uint16_t> bits(kBitmapWords, 0);
  for (std::uint16_t low : block.data) bits[low / 16] |= bit_of(low);
  block.data = std::move(bits);
  block.bitmap = true;
}

void RowSet::to_list(Block& block) {
  std::vector<std::uint16_t> list;
  list.reserve(block.count);
  for (std::size_t word = 0; word < kBitmapWords; ++word) {
    for (unsigned bits = block.data[word]; bits != 0; bits &= bits - 1)
      list.push_back(static_cast<std::uint16_t>(word * 16 + static_cast<unsigned>(std::countr_zero(bits))));
  }
  block.data = std::move(list);
  block.bitmap = false;
}

void RowSet::insert(std::int64_t rowid) {
  std::int64_t high = high_of(rowid);
  std::uint16_t low = low_of(rowid);
  // Rowids mostly arrive in ascending order: the last block, at its end.
  Block* block = !blocks_.empty() && blocks_.back().high == high ? &blocks_.back() : find(high);
  if (!block) {
    auto at = std::lower_bound(blocks_.begin(), blocks_.end(), high,
                               [](const Block& b, std::int64_t h) { return b.high < h; });
    block = &*blocks_.insert(at, Block{high, 0, false, {}});
  }
  if (block->bitmap) {
    std::uint16_t& word = block->data[low / 16];
    if (word & bit_of(low)) return;
    word |= bit_of(low);
    ++block->count;
    return;
  }
  auto& list = block->data;
  if (list.empty() || list.back() < low) {
    list.push_back(low);
  } else {
    auto at = std::lower_bound(list.begin(), list.end(), low);
    if (*at == low) return;
    list.insert(at, low);
  }
  if (++block->count > kListMost) to_bitmap(*block);
}

void RowSet::insert_all(const RowSet& more) {
  for (const Block& extra : more.blocks_) {
    Block* block = find(extra.high);
    if (!block) {
      auto at = std::lower_bound(blocks_.begin(), blocks_.end(), extra.high,
                                 [](const Block& b, std::int64_t h) { return b.high < h; });
      blocks_.insert(at, extra);
      continue;
    }
    if (!block->bitmap && !extra.bitmap) {
      std::vector<std::uint16_t> both;
      both.reserve(block->data.size() + extra.data.size());
      std::set_union(block->data.begin(), block->data.end(), extra.data.begin(), extra.data.end(),
                     std::back_inserter(both));
      block->data = std::move(both);
      block->count = static_cast<std::uint32_t>(block->data.size());
      if (block->count > kListMost) to_bitmap(*block);
      continue;
    }
    if (!block->bitmap) to_bitmap(*block);
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < kBitmapWords; ++word) {
      if (extra.bitmap) block->data[word] |= extra.data[word];
      count += static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(block->data[word])));
    }
    if (!extra.bitmap) {
      for (std::uint16_t low : extra.data) {
        if (!(block->data[low / 16] & bit_of(low))) ++count;
        block->data[low / 16] |= bit_of(low);
      }
    }
    block->count = count;
    if (count <= kListMost / 2) to_list(*block);
  }
}

void RowSet::erase_low(Block& block, std::uint16_t low) {
  if (block.bitmap) {
    std::uint16_t& word = block.data[low / 16];
    if (!(word & bit_of(low))) return;
    word &= static_cast<std::uint16_t>(~bit_of(low));
    if (--block.count <= kListMost / 2) to_list(block);
    return;
  }
  auto at = std::lower_bound(block.data.begin(), block.data.end(), low);
  if (at == block.data.end() || *at != low) return;
  block.data.erase(at);
  --block.count;
}

void RowSet::erase(std::int64_t rowid) {
  Block* block = find(high_of(rowid));
  if (!block) return;
  erase_low(*block, low_of(rowid));
  if (block->count == 0) blocks_.erase(blocks_.begin() + (block - blocks_.data()));
}

void RowSet::erase_all(const RowSet& gone) {
  for (const Block& away : gone.blocks_) {
    Block* block = find(away.high);
    if (!block) continue;
    if (away.bitmap && block->bitmap) {
      std::uint32_t count = 0;
      for (std::size_t word = 0; word < kBitmapWords; ++word) {
        block->data[word] &= static_cast<std::uint16_t>(~away.data[word]);
        count += static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(block->data[word])));
      }
      block->count = count;
      if (count <= kListMost / 2) to_list(*block);
    } else if (block->bitmap) {
      for (std::uint16_t low : away.data) erase_low(*block, low);
    } else {
      std::erase_if(block->data, [&](std::uint16_t low) { return holds(away, low); });
      block->count = static_cast<std::uint32_t>(block->data.size());
    }
  }
  std::erase_if(blocks_, [](const Block& b) { return b.count == 0; });
}

bool RowSet::contains(std::int64_t rowid) const {
  const Block* block = find(high_of(rowid));
  return block && holds(*block, low_of(rowid));
}

std::size_t RowSet::size() const {
  std::size_t n = 0;
  for (const Block& block : blocks_) n += block.count;
  return n;
}

std::vector<std::int64_t> RowSet::rows() const {
  std::vector<std::int64_t> out;
  out.reserve(size());
  for (const Block& block : blocks_) {
    std::int64_t base = block.high * 65536;
    if (!block.bitmap) {
      for (std::uint16_t low : block.data) out.push_back(base + low);
      continue;
    }
    for (std::size_t word = 0; word < kBitmapWords; ++word) {
      for (unsigned bits = block.data[word]; bits != 0; bits &= bits - 1)
        out.push_back(base + static_cast<std::int64_t>(word * 16) + std::countr_zero(bits));
    }
  }
  return out;
}

std::size_t RowSet::memory_bytes() const {
  std::size_t bytes = blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_) bytes += block.data.capacity() * sizeof(std::uint16_t);
  return bytes;
}

void RowSet::write(SnapshotWriter& out) const {
  out.put<std::uint64_t>(blocks_.size());
  for (const Block& block : blocks_) {
    out.put<std::int64_t>(block.high);
    out.put<std::uint32_t>(block.count);
    out.put<std::uint8_t>(block.bitmap ? 1 : 0);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(block.data.size()));
    out.put_bytes(block.data.data(), block.data.size() * sizeof(std::uint16_t));
  }
}

std::optional<RowSet> RowSet::read(SnapshotReader& in) {
  auto blocks = in.get<std::uint64_t>();
  // Each block takes at least 17 bytes, so a count beyond what is left is no set.
  if (!blocks || *blocks > in.left() / 17) return std::nullopt;
  RowSet set;
  set.blocks_.reserve(*blocks);
  for (std::uint64_t i = 0; i < *blocks; ++i) {
    auto high = in.get<std::int64_t>();
    auto count = in.get<std::uint32_t>();
    auto bitmap = in.get<std::uint8_t>();
    auto size = in.get<std::uint32_t>();
    if (!high || !count || !bitmap || !size || *bitmap > 1 || *count == 0 || *count > 65536) return std::nullopt;
    if (!set.blocks_.empty() && set.blocks_.back().high >= *high) return std::nullopt;
    if (*bitmap ? *size != kBitmapWords : *size != *count) return std::nullopt;
    auto data = in.get_bytes(std::size_t{*size} * sizeof(std::uint16_t));
    if (!data) return std::nullopt;
    Block block{*high, *count, *bitmap == 1, std::vector<std::uint16_t>(*size)};
    std::memcpy(block.data.data(), data->data(), data->size());
    if (block.bitmap) {
      std::size_t members = 0;
      for (std::uint16_t word : block.data) members += static_cast<std::size_t>(std::popcount(word));
      if (members != block.count) return std::nullopt;
    } else if (std::adjacent_find(block.data.begin(), block.data.end(), std::greater_equal<>()) != block.data.end()) {
      return std::nullopt;
    }
    set.blocks_.push_back(std::move(block));
  }
  return set;
}

}  // namespace qm
