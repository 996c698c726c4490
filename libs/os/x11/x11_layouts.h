#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::os {

// The layouts XKB's rule names list ("us,de", the third of the names on the root window), one per
// group in group order, as the desktop's layout handles: "de" (any variant) is German, every other
// name US English, the one other layout the desktop types with.
std::vector<std::uint64_t> xkb_group_layouts(std::string_view layout_names);

// The layout of one group; US English for a group the names do not list.
std::uint64_t xkb_group_layout(std::string_view layout_names, int group);

// The installed layouts: each group's layout once, in group order.
std::vector<std::uint64_t> xkb_installed_layouts(std::string_view layout_names);

}  // namespace qm::os
