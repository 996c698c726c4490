#include "core/settings/field_key_check.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/expected_macros.h"
#include "core/keys/hotkey.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 3> kAcceptSpares{"Tab", "Ctrl+Enter", "Ctrl+Tab"};
constexpr std::array<std::string_view, 3> kToggleSpares{"Ctrl+Space", "Ctrl+Shift+Space", "Ctrl+Shift+Enter"};

}  // namespace

std::expected<void, FieldKeyError> check_field_key(FieldKeyRole role, std::string_view text,
                                                   const AppSettings& settings) {
  QM_ASSIGN_OR_RETURN(auto candidate, parse_field_key_for_role(role, text));
  FieldKey other = role == FieldKeyRole::Accept ? toggle_key_in_force(settings.field_toggle_key)
                                                : accept_key_in_force(settings.field_accept_key);
  if (candidate == other) return std::unexpected(FieldKeyError::Same);
  const std::string* hotkeys[] = {&settings.hotkey,
                                  &settings.paste_next_hotkey,
                                  &settings.copy_to_queue_hotkey,
                                  &settings.cut_to_queue_hotkey,
                                  &settings.open_main_hotkey,
                                  &settings.field_search_hotkey,
                                  &settings.clipboard_quick_hotkey};
  std::uint32_t modifiers = hotkey_modifiers(candidate);
  for (const std::string* text_of_hotkey : hotkeys) {
    auto hotkey = parse_hotkey(*text_of_hotkey);
    if (hotkey && hotkey->modifiers == modifiers && hotkey->key == candidate.key) {
      return std::unexpected(FieldKeyError::Hotkey);
    }
  }
  return {};
}

FieldKey pick_spare_field_key(FieldKeyRole role, const AppSettings& settings) {
  const auto& spares = role == FieldKeyRole::Accept ? kAcceptSpares : kToggleSpares;
  for (std::string_view spare : spares) {
    if (check_field_key(role, spare, settings)) return builtin_field_key(role, spare);
  }
  AppSettings defaults = default_settings();
  if (role == FieldKeyRole::Toggle) {
    auto key = parse_field_key(defaults.field_toggle_key);
    return key ? *key : builtin_field_key(role, kDefaultToggleKey);
  }
  auto key = parse_field_key_for_role(role, defaults.field_accept_key);
  return key ? *key : builtin_field_key(role, kDefaultAcceptKey);
}

}  // namespace qm
