#include "platform/shutdown_log/shutdown_text.h"

#include <array>
#include <string>

#include "base/utf8.h"

namespace qm::platform {

namespace {

struct TypeWord {
  std::string_view word;  // lower case
  ShutdownType type;
};

constexpr std::array<TypeWord, 7> kTypeWords = {{
    {"restart", ShutdownType::kRestart},
    {"neustart", ShutdownType::kRestart},
    {"neu starten", ShutdownType::kRestart},
    {"shutdown", ShutdownType::kShutdown},
    {"power off", ShutdownType::kShutdown},
    {"herunterfahren", ShutdownType::kShutdown},
    {"ausschalten", ShutdownType::kShutdown},
}};

constexpr std::string_view kDataEnd = "</Data>";

std::optional<std::string_view> element_text(std::string_view xml, std::string_view start) {
  auto at = xml.find(start);
  if (at == std::string_view::npos) return std::nullopt;
  at += start.size();
  auto end = xml.find(kDataEnd, at);
  if (end == std::string_view::npos) return std::nullopt;
  return xml.substr(at, end - at);
}

}  // namespace

std::optional<std::string_view> shutdown_type_text(std::string_view xml) {
  if (auto text = element_text(xml, "<Data Name='param5'>")) return text;
  return element_text(xml, "<Data Name=\"param5\">");
}

std::optional<ShutdownType> shutdown_kind_from_text(std::string_view text) {
  const std::string word = unicode_lower(trim_unicode(text));
  for (const auto& w : kTypeWords)
    if (word == w.word) return w.type;
  return std::nullopt;
}

}  // namespace qm::platform
