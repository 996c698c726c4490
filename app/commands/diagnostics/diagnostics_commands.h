#pragma once

// The diagnostics commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch/handlers.h"

namespace qm::app {

// What a page reports about its own failure.
struct PageErrorReport {
  std::string window;
  std::string kind;
  std::string name;
  std::string message;
  std::optional<std::string> place;
};

// The message with every quoted part (which may hold what the user was working on) replaced by
// "…"; a quote that never closes hides the rest.
std::string hide_quoted_parts(std::string_view message);

// "page error ({window}, {kind}): {name}: {message} [{place}]", each part on one line.
std::string page_error_line(const PageErrorReport& report);

// "log_page_error" {kind, name, message, place?}: one line in the program log; null.
CommandResult log_page_error(Call& call);

}  // namespace qm::app
