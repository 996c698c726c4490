#include "platform/shutdown_log/shutdown_text.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(ShutdownText, TypeWordsReadInEnglishAndGermanInAnyCase) {
  struct Case {
    std::string_view text;
    std::optional<ShutdownType> want;
  } cases[] = {
      {"restart", ShutdownType::kRestart},
      {"Restart", ShutdownType::kRestart},
      {"Neustart", ShutdownType::kRestart},
      {"Neu starten ", ShutdownType::kRestart},
      {"\tNEU STARTEN\n", ShutdownType::kRestart},
      {"shutdown", ShutdownType::kShutdown},
      {"Power Off", ShutdownType::kShutdown},
      {"Herunterfahren", ShutdownType::kShutdown},
      {"AUSSCHALTEN", ShutdownType::kShutdown},
      {"\u00a0ausschalten\u3000", ShutdownType::kShutdown},
      {"neu  starten", std::nullopt},
      {"power-off", std::nullopt},
      {"other", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shutdown_kind_from_text(c.text), c.want) << '"' << c.text << '"';
}

TEST(ShutdownText, TheTypeIsParam5InEitherQuoteUntrimmed) {
  struct Case {
    std::string_view xml;
    std::optional<std::string_view> want;
  } cases[] = {
      {"<EventData><Data Name='param4'>0x0</Data><Data Name='param5'>restart</Data></EventData>", "restart"},
      {"<EventData><Data Name=\"param5\">Neu starten </Data></EventData>", "Neu starten "},
      {"<Data Name='param5'></Data>", ""},
      {"<Data Name='param5'>restart", std::nullopt},
      {"<Data Name='param5'>cut<Data Name=\"param5\">shutdown</Data>", "cut<Data Name=\"param5\">shutdown"},
      {"<Data Name='param55'>restart</Data>", std::nullopt},
      {"<Data Name='param6'>restart</Data>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shutdown_type_text(c.xml), c.want) << c.xml;
}

}  // namespace
}  // namespace qm::platform
