#include "app/assets/asset_table.h"

namespace qm::app {

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = asset_key_hash(key) & mask, probes = 0; probes < slots.size(); i = (i + 1) & mask, ++probes) {
    const std::uint16_t slot = slots[i];
    if (slot == 0) return nullptr;
    const AssetEntry& entry = entries[slot - 1];
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::vector<std::uint16_t> make_asset_slots(std::span<const std::string_view> keys) {
  std::size_t size = 8;
  while (size < keys.size() * 2) size *= 2;
  std::vector<std::uint16_t> slots(size, 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t at = asset_key_hash(keys[i]) & (size - 1);
    while (slots[at] != 0) at = (at + 1) & (size - 1);
    slots[at] = static_cast<std::uint16_t>(i + 1);
  }
  return slots;
}

}  // namespace qm::app
