#include "core/store/db/clip_kind.h"

#include <array>

namespace qm {

namespace {
constexpr std::array<std::string_view, 3> kKindNames{"text", "image", "files"};
constexpr std::array<std::string_view, 4> kOriginNames{"copied", "written", "imported", "windowsHistory"};
}  // namespace

std::optional<ClipKind> clip_kind_from_number(std::int64_t number) {
  if (number < 0 || number > 2) return std::nullopt;
  return static_cast<ClipKind>(number);
}

ClipOrigin clip_origin_from_number(std::int64_t number) {
  if (number < 0 || number > 3) return ClipOrigin::Copied;
  return static_cast<ClipOrigin>(number);
}

std::string_view clip_kind_name(ClipKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }
std::string_view clip_origin_name(ClipOrigin origin) { return kOriginNames[static_cast<std::size_t>(origin)]; }

std::optional<ClipKind> clip_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<ClipKind>(i);
  return std::nullopt;
}

std::optional<ClipOrigin> clip_origin_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kOriginNames.size(); ++i)
    if (kOriginNames[i] == name) return static_cast<ClipOrigin>(i);
  return std::nullopt;
}

}  // namespace qm
