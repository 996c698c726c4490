#pragma once

#include <expected>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/placement/copy_card.h"

namespace qm::app {

// The row's box as the page sends it: {x, y, width, height}, or the four numbers in that order.
std::expected<core::CssRect, json::Error> read_anchor(const json::Node& node);

}  // namespace qm::app
