#pragma once

// A synthetic list of watched input fields, as field assist holds it: 50 programs, a fifth of the
// fields in web pages of 200 sites, and one program's e-mail box (1 in 100 of the fields) that
// `focused_email_field` describes.

#include <string>
#include <vector>

#include "core/assignments/focused_field.h"
#include "core/assignments/watched_field.h"

namespace qm::bench {

inline bool is_email_entry(std::size_t i) { return i % 100 == 1; }

inline std::vector<WatchedField> synthetic_watched_fields(std::size_t count) {
  constexpr std::size_t kPrograms = 50;
  constexpr std::size_t kSites = 200;
  std::vector<WatchedField> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    WatchedField w;
    for (int b = 0; b < 8; ++b) {
      w.clip_id.bytes[15 - b] = static_cast<std::uint8_t>((i / 2) >> (8 * b));
      w.assignment_id.bytes[15 - b] = static_cast<std::uint8_t>(i >> (8 * b));
    }
    w.clip_created_at = 1'700'000'000'000 + static_cast<TimeMs>(i);
    const bool page = i % 5 == 0;
    const std::size_t program = i % kPrograms;
    if (page) {
      w.target.app = "Browser";
      w.target.process = "chrome";
      w.target.domain = "site" + std::to_string(i % kSites) + ".example";
      w.process_name = "chrome.exe";
    } else {
      w.target.app = "Program " + std::to_string(program);
      w.target.process = "program" + std::to_string(program);
      w.process_name = w.target.process + ".exe";
    }
    FieldFingerprint& fp = w.target.fingerprint;
    const bool email = is_email_entry(i);
    fp.automation_id = email ? "emailBox" : "box" + std::to_string(i % 37);
    fp.name = email ? "Email" : "Field " + std::to_string(i % 41);
    fp.window_class = "Main" + std::to_string(program);
    fp.class_name = "Edit";
    fp.framework = "Win32";
    fp.position = FieldPosition{static_cast<std::uint16_t>(i % 1000), static_cast<std::uint16_t>(i % 997)};
    if (page) fp.page = PageFingerprint{"email", "email", "login", std::nullopt};
    if (i % 7 == 0) {
      Schedule schedule;
      schedule.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu, Weekday::Fri};
      schedule.hours = TimeWindow{9 * 60, 17 * 60};
      w.schedule = schedule;
    }
    list.push_back(std::move(w));
  }
  return list;
}

// Program 1's e-mail box, empty.
inline FocusedField focused_email_field() {
  FocusedField f;
  f.process_name = "program1.exe";
  f.app_name = "Program 1";
  f.window_class = "Main1";
  f.window_title = "Inbox - Program 1";
  f.automation_id = "emailBox";
  f.name = "Email";
  f.class_name = "Edit";
  f.framework = "Win32";
  f.centre = FieldPosition{500, 300};
  f.has_text = false;
  return f;
}

}  // namespace qm::bench
