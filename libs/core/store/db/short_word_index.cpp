#include "core/store/db/short_word_index.h"

#include <algorithm>

#include "core/store/db/snapshot_bytes.h"

namespace qm {

namespace {

// Keys: a character is its code point; a pair has the top bit set and both code points below it.
// A byte that starts no valid UTF-8 sequence counts as a character of its own above U+10FFFF, so
// that it never stands for a valid character: a valid word then matches a text's bytes exactly
// where it matches its characters, as instr compares bytes.
constexpr std::uint32_t kInvalidByteBase = 0x110000;
constexpr std::uint64_t kPairFlag = std::uint64_t{1} << 63;
constexpr int kPointBits = 22;

std::uint64_t pair_key(std::uint32_t first, std::uint32_t second) {
  return kPairFlag | (std::uint64_t{first} << kPointBits) | second;
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
  std::uint32_t point;
  std::size_t length;
};

// The character at `i` (strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF).
Decoded decode_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  Decoded invalid{kInvalidByteBase + lead, 1};
  if (length == 0 || i + length > text.size()) return invalid;
  for (std::size_t k = 1; k < length; ++k)
    if (!continuation(byte(k))) return invalid;
  unsigned char second = byte(1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F))
    return invalid;
  std::uint32_t point = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (byte(k) & 0x3F);
  return {point, length};
}

// Keys of the commonest characters (below U+0800) and pairs (of ASCII characters) are told apart
// by one bit each, so that a text's keys are found once without sorting them all.
constexpr std::uint32_t kDenseUnigrams = 0x800;
constexpr std::size_t kDenseKeys = kDenseUnigrams + 128 * 128;

std::optional<std::size_t> dense_slot(std::uint32_t first, std::optional<std::uint32_t> second) {
  if (!second) return first < kDenseUnigrams ? std::optional<std::size_t>(first) : std::nullopt;
  if (first >= 128 || *second >= 128) return std::nullopt;
  return kDenseUnigrams + first * 128 + *second;
}

}  // namespace

std::vector<std::uint64_t> ShortWordIndex::keys_of(std::string_view text) {
  thread_local std::vector<bool> seen(kDenseKeys);
  std::vector<std::uint64_t> keys, rare;
  std::vector<std::size_t> marked;
  auto add = [&](std::uint32_t first, std::optional<std::uint32_t> second) {
    std::uint64_t key = second ? pair_key(first, *second) : first;
    auto slot = dense_slot(first, second);
    if (!slot) return rare.push_back(key);
    if (seen[*slot]) return;
    seen[*slot] = true;
    marked.push_back(*slot);
    keys.push_back(key);
  };
  std::optional<std::uint32_t> before;
  for (std::size_t i = 0; i < text.size();) {
    Decoded at = decode_at(text, i);
    add(at.point, std::nullopt);
    if (before) add(*before, at.point);
    before = at.point;
    i += at.length;
  }
  for (std::size_t slot : marked) seen[slot] = false;
  std::sort(rare.begin(), rare.end());
  rare.erase(std::unique(rare.begin(), rare.end()), rare.end());
  keys.insert(keys.end(), rare.begin(), rare.end());
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::optional<std::uint64_t> ShortWordIndex::key_of(std::string_view word) {
  std::uint32_t points[2];
  std::size_t count = 0;
  for (std::size_t i = 0; i < word.size(); ++count) {
    Decoded at = decode_at(word, i);
    if (count == 2 || at.point >= kInvalidByteBase) return std::nullopt;
    points[count] = at.point;
    i += at.length;
  }
  if (count == 1) return points[0];
  if (count == 2) return pair_key(points[0], points[1]);
  return std::nullopt;
}

void ShortWordIndex::Table::add(std::int64_t rowid, std::span<const std::uint64_t> keys) {
  rows_.insert(rowid);
  for (std::uint64_t key : keys) sets_[key].insert(rowid);
}

void ShortWordIndex::Table::remove(std::int64_t rowid, std::span<const std::uint64_t> keys) {
  rows_.erase(rowid);
  for (std::uint64_t key : keys) {
    auto it = sets_.find(key);
    if (it == sets_.end()) continue;
    it->second.erase(rowid);
    if (it->second.empty()) sets_.erase(it);
  }
}

void ShortWordIndex::Table::remove_all(const RowSet& rows) {
  rows_.erase_all(rows);
  for (auto it = sets_.begin(); it != sets_.end();) {
    it->second.erase_all(rows);
    it = it->second.empty() ? sets_.erase(it) : std::next(it);
  }
}

void ShortWordIndex::Table::add_all(Table&& other) {
  rows_.insert_all(other.rows_);
  for (auto& [key, rows] : other.sets_) {
    auto [it, fresh] = sets_.try_emplace(key, std::move(rows));
    if (!fresh) it->second.insert_all(rows);
  }
  other = Table{};
}

const RowSet* ShortWordIndex::Table::find(std::uint64_t key) const {
  auto it = sets_.find(key);
  return it == sets_.end() ? nullptr : &it->second;
}

std::size_t ShortWordIndex::Table::memory_bytes() const {
  // A node holds the key, the set and the hash table's link; each bucket is one pointer.
  constexpr std::size_t kNode = sizeof(std::uint64_t) + sizeof(RowSet) + 2 * sizeof(void*);
  std::size_t bytes = sets_.bucket_count() * sizeof(void*) + sets_.size() * kNode + rows_.memory_bytes();
  for (const auto& [key, rows] : sets_) bytes += rows.memory_bytes();
  return bytes;
}

void ShortWordIndex::Table::write(SnapshotWriter& out) const {
  rows_.write(out);
  out.put<std::uint64_t>(sets_.size());
  for (const auto& [key, rows] : sets_) {
    out.put<std::uint64_t>(key);
    rows.write(out);
  }
}

std::optional<ShortWordIndex::Table> ShortWordIndex::Table::read(SnapshotReader& in) {
  Table table;
  auto rows = RowSet::read(in);
  auto sets = in.get<std::uint64_t>();
  // A key and its set take at least 16 bytes.
  if (!rows || !sets || *sets > in.left() / 16) return std::nullopt;
  table.rows_ = std::move(*rows);
  table.sets_.reserve(*sets);
  for (std::uint64_t i = 0; i < *sets; ++i) {
    auto key = in.get<std::uint64_t>();
    if (!key) return std::nullopt;
    auto set = RowSet::read(in);
    if (!set || set->empty() || !table.sets_.try_emplace(*key, std::move(*set)).second) return std::nullopt;
  }
  return table;
}

void ShortWordIndex::put(std::int64_t rowid, std::string_view text) {
  pending_.any = true;
  pending_.puts[rowid] = keys_of(text);
}

void ShortWordIndex::remove(std::int64_t rowid, std::optional<std::string_view> old_text) {
  pending_.any = true;
  // A row written in this transaction was not in the base (its write removed it first).
  pending_.puts.erase(rowid);
  if (pending_.removed.contains(rowid)) return;
  pending_.removed.insert(rowid);
  if (!pending_.removed_keyed) return;
  if (!old_text || pending_.removed_keys.size() >= kKeyedRemovals) {
    pending_.removed_keyed = false;
    pending_.removed_keys.clear();
    return;
  }
  pending_.removed_keys.emplace(rowid, keys_of(*old_text));
}

void ShortWordIndex::clear() { replace(Table{}); }

void ShortWordIndex::replace(Table filled) {
  pending_ = Pending{};
  pending_.any = true;
  pending_.base = std::move(filled);
}

bool ShortWordIndex::wants_old_text() const {
  return pending_.removed_keyed && pending_.removed_keys.size() < kKeyedRemovals;
}

void ShortWordIndex::commit() {
  if (!pending_.any) return;
  Pending done = std::move(pending_);
  pending_ = Pending{};
  if (done.base) table_ = std::move(*done.base);
  if (done.removed_keyed) {
    for (const auto& [rowid, keys] : done.removed_keys) table_.remove(rowid, keys);
  } else {
    table_.remove_all(done.removed);
  }
  for (const auto& [rowid, keys] : done.puts) table_.add(rowid, keys);
}

void ShortWordIndex::roll_back() { pending_ = Pending{}; }

std::optional<std::vector<std::int64_t>> ShortWordIndex::rows_with(std::span<const std::string> words) const {
  if (pending_.any) return std::nullopt;
  std::vector<const RowSet*> sets;
  for (const std::string& word : words) {
    auto key = key_of(word);
    if (!key) return std::nullopt;
    const RowSet* rows = table_.find(*key);
    if (!rows) return std::vector<std::int64_t>{};
    sets.push_back(rows);
  }
  if (sets.empty()) return std::nullopt;
  auto smallest = std::min_element(sets.begin(), sets.end(),
                                   [](const RowSet* a, const RowSet* b) { return a->size() < b->size(); });
  std::vector<std::int64_t> rows = (*smallest)->rows();
  for (const RowSet* other : sets) {
    if (other == *smallest) continue;
    std::erase_if(rows, [&](std::int64_t rowid) { return !other->contains(rowid); });
  }
  return rows;
}

}  // namespace qm
