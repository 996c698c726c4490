#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qm::app {

// One embedded front-end file: its path below the build output with a leading "/", and its bytes
// compressed with Brotli.
struct AssetEntry {
  std::string_view key;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t original_size = 0;
};

// The embedded files, found by key through an open-addressing hash table made at build time:
// `slots` holds entry index + 1 (0 for an empty slot), its size a power of two, each key at or
// after the slot its hash names.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::uint16_t> slots;

  const AssetEntry* find(std::string_view key) const;
};

// FNV-1a over the key's bytes; the generator places entries by the same hash.
constexpr std::uint64_t asset_key_hash(std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// The slots for entries with these keys, in this order: twice as many slots as keys (at least 8,
// a power of two), each key in the first free slot from the one its hash names.
std::vector<std::uint16_t> make_asset_slots(std::span<const std::string_view> keys);

}  // namespace qm::app
