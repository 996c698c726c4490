#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/placement/screen_geometry.h"

namespace qm::os {
struct CachedElement;
}  // namespace qm::os

namespace qm::platform {

// Reads of an element's cache, as a cache request brought it: a property the program did not
// give, or of another type, is none (VariantToBoolean of anything but a VT_BOOL is unknown).
std::optional<bool> cached_bool(const os::CachedElement& element, std::uint32_t property);
std::optional<std::int32_t> cached_int(const os::CachedElement& element, std::uint32_t property);
// The program's UTF-16 text, a lone surrogate turned into the replacement character; empty when
// not given.
std::string cached_text(const os::CachedElement& element, std::uint32_t property);
// NativeWindowHandle; none when zero or not given.
std::optional<std::uint64_t> cached_window(const os::CachedElement& element);
// BoundingRectangle as left, top, right minus left, bottom minus top (taken without overflow).
std::optional<core::ScreenRect> cached_rect(const os::CachedElement& element);

}  // namespace qm::platform
