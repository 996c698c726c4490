#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Why field assist, field search and the field pick leave a window or a field alone; the field
// pick shows values 0 to 8 as its toasts.
enum class FieldRefusalKind : std::uint8_t {
  Password = 0,
  NotAField = 1,
  NoApplication = 2,
  NoDomain = 3,
  OtherSite = 4,
  Unreadable = 5,
  Elevated = 6,
  Excluded = 7,
  ExcludedSite = 8,
  LeftAlone = 9,
  Refused10 = 10,
  Refused11 = 11,
  Refused12 = 12,
  Allowed = 13,
};
struct FieldRefusal {
  FieldRefusalKind kind = FieldRefusalKind::Allowed;
  std::string text;  // Excluded: the program's name; ExcludedSite: the site
  friend bool operator==(const FieldRefusal&, const FieldRefusal&) = default;
};

// The system's shell hosts (lock screen, search, text input, shell experiences), whatever the
// case, with or without ".exe": their fields are the system's own.
bool is_shell_host_process(std::string_view process_name);

// The first entry of the excluded programs, then of the blocked processes, that names the
// program by its process or display name.
bool program_is_excluded(std::string_view process_name, std::string_view display_name,
                         const std::vector<std::string>& excluded_apps,
                         const std::vector<std::string>& blocked_processes);

}  // namespace qm
