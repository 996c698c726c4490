#include "core/settings/lenient_choice.h"

#include <algorithm>

#include "base/log.h"
#include "base/json/read.h"
#include "base/json/variant.h"
#include "base/json/write.h"
#include "core/settings/hex_colour.h"

namespace qm {

namespace {

log::Logger& settings_log() { return log::get("quillmere_core::settings"); }

constexpr std::string_view kWindowsAccent = "windows";
constexpr std::string_view kProductAccent = "quillmere";

}  // namespace

void log_unknown_setting(const json::Node& value, std::string_view reason) {
  settings_log().warn("settings value {} is unknown to this build, using the default: {}",
                      json::write_compact(value), reason);
}

std::size_t read_lenient_choice(const json::Node& value, std::span<const std::string_view> names,
                                std::size_t fallback, ChoiceMessage message) {
  auto index = json::read_unit_variant(value, names);
  if (index) return *index;
  const std::string& reason = index.error().message;
  if (message == ChoiceMessage::OwnPosition) {
    settings_log().warn("own position {} is unknown to this build, deriving one: {}", json::write_compact(value),
                        reason);
  } else {
    log_unknown_setting(value, reason);
  }
  return fallback;
}

Placement read_own_position_choice(const json::Node& value) {
  return static_cast<Placement>(read_lenient_choice(value, value_names<Placement>(),
                                                    static_cast<std::size_t>(Placement::Focus),
                                                    ChoiceMessage::OwnPosition));
}

PrivacyAction read_privacy_action(const json::Node& value) { return read_choice(value, PrivacyAction::Discard); }

AccentChoice read_accent(const json::Node& value) {
  if (value.kind != json::Kind::String) {
    log_unknown_setting(value, json::invalid_type(value, "a string").message);
    return {};
  }
  if (value.text == kWindowsAccent) return {AccentKind::Windows};
  if (value.text == kProductAccent) return {AccentKind::Quillmere};
  if (auto colour = parse_hex_colour(value.text))
    return {AccentKind::Custom, colour->red, colour->green, colour->blue};
  log_unknown_setting(value, "unknown accent " + value.text);
  return {};
}

std::vector<std::string> read_saved_accents(const json::Node& value) {
  constexpr std::size_t kKept = 3;
  std::vector<std::string> colours;
  if (value.kind != json::Kind::Array) return colours;
  // Each colour counts at its last occurrence and only the last three stay, so walking from the
  // end and taking the first three distinct colours gives the same list without quadratic work.
  for (auto item = value.items.rbegin(); item != value.items.rend() && colours.size() < kKept; ++item) {
    if (item->kind != json::Kind::String) continue;
    auto colour = parse_hex_colour(item->text);
    if (!colour) continue;
    std::string text = format_hex_colour(*colour);
    if (std::find(colours.begin(), colours.end(), text) == colours.end()) colours.push_back(std::move(text));
  }
  std::reverse(colours.begin(), colours.end());
  return colours;
}

std::uint32_t read_queue_shown(const json::Node& value) {
  auto count = json::read_u64(value);
  if (!count) {
    settings_log().warn("queue count {} is no number this build reads, using the default",
                        json::write_compact(value));
    return 3;
  }
  if (*count == 0) return 1;
  return *count > 5 ? 5 : static_cast<std::uint32_t>(*count);
}

bool read_clipboard_handoff(const json::Node& value) {
  if (value.kind == json::Kind::Bool) return value.boolean;
  if (value.kind == json::Kind::String) return value.text == "always" || value.text == "exceptListedApps";
  return false;
}

}  // namespace qm
