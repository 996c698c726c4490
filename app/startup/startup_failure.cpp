#include "app/startup/startup_failure.h"

#include <fmt/format.h>

#include "app/startup/terminal_text.h"
#include "base/log.h"
#include "base/utf8.h"
#include "os/system_shell.h"
#include "platform/error_box/error_box.h"

namespace qm::app {

namespace {

constexpr std::size_t kReasonCharacters = 200;

struct FailureTexts {
  std::string_view title;
  std::string_view before;
  std::string_view after;
};

constexpr FailureTexts kGermanFailure{"Quillmere kann nicht starten",
                                      "Quillmere konnte seine Datenbank oder seine Einstellungen nicht öffnen.\n\nGrund: ",
                                      "\n\nProtokollordner öffnen?"};
constexpr FailureTexts kEnglishFailure{"Quillmere cannot start",
                                       "Quillmere could not open its database or its settings.\n\nReason: ",
                                       "\n\nOpen log folder?"};

// The byte length of the first `count` code points of valid UTF-8.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

std::string_view trim_end_unicode(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

std::string startup_failure_reason(std::string_view failure_text) {
  const std::string safe = utf8_lossy(failure_text);
  std::string_view line = safe;
  if (const std::size_t end = line.find('\n'); end != std::string_view::npos) {
    line = line.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  line = trim_unicode(line);
  if (code_point_count(line) <= kReasonCharacters) return std::string(line);
  std::string cut(trim_end_unicode(line.substr(0, prefix_bytes(line, kReasonCharacters))));
  cut += "…";
  return cut;
}

bool is_german_ui_language(std::uint16_t language_id) { return (language_id & 0x3FF) == 7; }

StartupFailureBox startup_failure_box(std::string_view failure_text, bool german) {
  const FailureTexts& texts = german ? kGermanFailure : kEnglishFailure;
  std::string text(texts.before);
  text += startup_failure_reason(failure_text);
  text += texts.after;
  return {std::string(texts.title), std::move(text)};
}

void show_startup_failure(std::string_view failure_text, const std::filesystem::path& data_dir,
                          const StartupFailureSystem& system) {
  auto& logger = log::get("quillmere_lib::startup_guard");
  logger.error("Quillmere could not start: {}", failure_text);
  logger.flush();
  say_on_stderr(fmt::format("Quillmere could not start: {}", failure_text));
  const StartupFailureBox box = startup_failure_box(failure_text, is_german_ui_language(system.ui_language));
  if (!platform::ask_error_box(system.message_box, box.title, box.text)) return;
  const std::filesystem::path logs = data_dir / "logs";
  std::error_code ignored;
  std::filesystem::create_directories(logs, ignored);
  (void)system.shell.shell_execute("open", logs.string(), "");
}

}  // namespace qm::app
