#include "app/commands/diagnostics/diagnostics_commands.h"

#include <array>

#include <nlohmann/json.hpp>

#include "app/commands/diagnostics/single_line_text.h"
#include "base/expected_macros.h"
#include "base/log.h"

namespace qm::app {
namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::commands::diagnostics";
constexpr std::array<std::string_view, 4> kKinds = {"note", "error", "caught", "rejection"};

struct Quote {
  std::string_view open;
  std::string_view close;
};

constexpr std::array<Quote, 5> kQuotes = {{
    {"\"", "\""},
    {"'", "'"},
    {"`", "`"},
    {"\u201c", "\u201d"},  // “ … ”
    {"\u201e", "\u201c"},  // „ … “
}};

std::string_view known_kind(std::string_view kind) {
  for (auto k : kKinds)
    if (k == kind) return k;
  return "error";
}

}  // namespace

std::string hide_quoted_parts(std::string_view message) {
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    const Quote* quote = nullptr;
    for (const auto& q : kQuotes)
      if (message.substr(i).starts_with(q.open)) quote = &q;
    if (!quote) {
      out += message[i++];
      continue;
    }
    out += "\u2026";
    const auto end = message.find(quote->close, i + quote->open.size());
    if (end == std::string_view::npos) break;
    i = end + quote->close.size();
  }
  return out;
}

std::string page_error_line(const PageErrorReport& report) {
  const std::string name = single_line_text(report.name);
  const std::string message = single_line_text(hide_quoted_parts(report.message));
  std::string line = "page error (" + single_line_text(report.window) + ", " + std::string(known_kind(report.kind)) +
                     "): " + (name.empty() ? "Error" : name);
  if (!message.empty()) line += ": " + message;
  if (report.place)
    if (const std::string place = single_line_text(*report.place); !place.empty()) line += " [" + place + "]";
  return line;
}

CommandResult log_page_error(Call& call) {
  QM_ASSIGN_OR_RETURN(std::string kind, call.required<std::string>("kind"));
  QM_ASSIGN_OR_RETURN(std::string name, call.required<std::string>("name"));
  QM_ASSIGN_OR_RETURN(std::string message, call.required<std::string>("message"));
  QM_ASSIGN_OR_RETURN(std::optional<std::string> place, call.optional<std::string>("place"));

  const PageErrorReport report{std::string(call.window()), std::move(kind), std::move(name), std::move(message),
                               std::move(place)};
  const auto level = known_kind(report.kind) == "note" ? log::Level::kInfo : log::Level::kWarn;
  log::get(kLogTarget).log(level, "{}", page_error_line(report));
  return nullptr;
}

}  // namespace qm::app
