#include "core/settings/testing/settings_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "core/settings/settings_writer.h"
#include "testing/log_capture.h"

#include "core/settings/settings_reader.h"

namespace qm::testing {

std::expected<AppSettings, std::string> settings_from_text(std::string_view text) {
  std::size_t offset = 0;
  auto settings = parse_settings_json(text, offset);
  if (!settings) return std::unexpected(settings.error().text());
  if (text.find_first_not_of(" \t\r\n", offset) != std::string_view::npos) return std::unexpected("trailing text");
  return *settings;
}

std::expected<AppSettings, std::string> settings_from_page(std::string_view text) {
  auto value = json::parse(text, json::kStrictValue);
  if (!value) return std::unexpected(value.error().text());
  auto settings = read_settings_from_ui(*value);
  if (!settings) return std::unexpected(settings.error().text());
  return *settings;
}

AppSettings absent_record() {
  AppSettings s = default_settings();
  s.schema_version = 1;
  s.clear_moments.reset();
  s.popup_placement = Placement::Center;
  s.popup_focus_fallback = Placement::Center;
  s.popup_own_position = Placement::Focus;
  s.queue_own_placement = Placement::Focus;
  return s;
}

namespace {

std::vector<std::string> warnings(const LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& line : log.lines())
    if (line.level == spdlog::level::warn && line.target == "quillmere_core::settings") out.push_back(line.message);
  return out;
}

}  // namespace

void expect_same_settings(const AppSettings& got, const AppSettings& want, const std::string& context) {
  EXPECT_EQ(settings_file_text(got), settings_file_text(want)) << context;
  EXPECT_TRUE(got == want) << context << " (an input-only member differs)";
}

void check_member_cases(std::span<const MemberCase> cases) {
  for (const auto& c : cases) {
    std::string text = "{" + c.members + "}";
    AppSettings want = absent_record();
    c.expect(want);
    std::vector<std::string> want_warnings;
    if (!c.warning.empty()) want_warnings.push_back(c.warning);
    // A record with a repeated name never reaches the page's readers: the page seam refuses it.
    const bool page_sends = json::parse(text, json::kStrictValue).has_value();
    for (bool page : {false, true}) {
      if (page && !page_sends) continue;
      LogCapture log;
      auto got = page ? settings_from_page(text) : settings_from_text(text);
      std::string context = text + (page ? " (from the page)" : " (from text)");
      if (!got) {
        ADD_FAILURE() << context << ": " << got.error();
        continue;
      }
      EXPECT_EQ(settings_file_text(*got), settings_file_text(want)) << context;
      EXPECT_EQ(warnings(log), want_warnings) << context;
    }
  }
}

void check_bad_member_cases(std::span<const BadMemberCase> cases) {
  for (const auto& c : cases) {
    std::string text = "{" + c.members + "}";
    auto got = settings_from_text(text);
    if (got) {
      ADD_FAILURE() << text << " reads";
      continue;
    }
    EXPECT_EQ(got.error(), c.error) << text;
    auto from_page = settings_from_page(text);
    EXPECT_FALSE(from_page) << text << " reads from the page";
  }
}

std::string unknown_value_warning(const std::string& value, const std::string& reason) {
  return "settings value " + value + " is unknown to this build, using the default: " + reason;
}

}  // namespace qm::testing
