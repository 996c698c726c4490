#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/error.h"
#include "core/settings/app_settings.h"

namespace qm::testing {

// A settings record read from text the way settings.json is read (nothing but white space may
// follow), or the reading error's full text.
std::expected<AppSettings, std::string> settings_from_text(std::string_view text);

// The same text read as the page seam reads a page's message, then the way the settings page's
// record is read.
std::expected<AppSettings, std::string> settings_from_page(std::string_view text);

// The record that `{}` gives: the defaults with the values of absent members.
AppSettings absent_record();

// Expects the two records to be equal, showing the written text of both when they are not.
void expect_same_settings(const AppSettings& got, const AppSettings& want, const std::string& context);

// Members of a record that reads, what they give, and the one warning they log (none when empty).
struct MemberCase {
  std::string members;                        // e.g. R"("theme": "dark")"
  std::function<void(AppSettings&)> expect;   // applied to absent_record()
  std::string warning;
};

// Reads `{members}` from text and from the page (unless a name repeats, which the page seam
// refuses) and checks the record and the warnings of each.
void check_member_cases(std::span<const MemberCase> cases);

// Members that make the record unreadable, with the text reader's error.
struct BadMemberCase {
  std::string members;
  std::string error;
};

void check_bad_member_cases(std::span<const BadMemberCase> cases);

// The warning a lenient reader logs for a value this build does not know.
std::string unknown_value_warning(const std::string& value, const std::string& reason);

}  // namespace qm::testing
