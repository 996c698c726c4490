#include "core/capture/paste_handoff.h"

#include <gtest/gtest.h>

#include "core/settings/app_settings.h"
#include "core/store/clips/clip.h"

namespace qm {
namespace {

struct HandoffRow {
  const char* what;
  bool handoff;
  std::optional<Clip> clip;  // none: no stored clip named
  bool readable;
  OptOutMode mode;
};

Clip copied_from(std::optional<std::string> app, std::optional<std::string> process, ClipOrigin origin) {
  Clip clip;
  clip.source_app = std::move(app);
  clip.source_process = std::move(process);
  clip.origin = origin;
  return clip;
}

TEST(PasteHandoffTest, OnlyAllowedClipsFromKnownProgramsReachTheSystemsHistory) {
  Clip masked = copied_from("Editor", "editor.exe", ClipOrigin::Copied);
  masked.masked = true;
  Clip from_bank = copied_from("Browser", "browser.exe", ClipOrigin::Copied);
  from_bank.source_site = "login.bank.example";
  const HandoffRow rows[] = {
      {"known program, handoff off", false, copied_from("Editor", "editor.exe", ClipOrigin::Copied), true,
       OptOutMode::CloudOnly},
      {"known program, handoff on", true, copied_from("Editor", "editor.exe", ClipOrigin::Copied), true,
       OptOutMode::None},
      {"both names unknown", true, copied_from("Unknown", " UNKNOWN ", ClipOrigin::Copied), true,
       OptOutMode::HistoryAndCloud},
      {"written in the program", true, copied_from("Unknown", std::nullopt, ClipOrigin::Written), true,
       OptOutMode::None},
      {"imported without names", false, copied_from(std::nullopt, "  ", ClipOrigin::Imported), true,
       OptOutMode::CloudOnly},
      {"imported from an unknown program", true, copied_from("unknown", std::nullopt, ClipOrigin::WindowsHistory),
       true, OptOutMode::HistoryAndCloud},
      {"excluded program", true, copied_from("Vault", "vault.exe", ClipOrigin::Copied), true,
       OptOutMode::HistoryAndCloud},
      {"excluded site", true, from_bank, true, OptOutMode::HistoryAndCloud},
      {"masked", true, masked, true, OptOutMode::HistoryAndCloud},
      {"gone or unreadable", true, std::nullopt, false, OptOutMode::HistoryAndCloud},
      {"no stored clip, handoff off", false, std::nullopt, true, OptOutMode::CloudOnly},
      {"no stored clip, handoff on", true, std::nullopt, true, OptOutMode::None},
  };
  for (const auto& row : rows) {
    AppSettings settings;
    settings.clipboard_handoff = row.handoff;
    settings.excluded_apps = {{"VAULT"}};
    settings.excluded_sites = {"bank.example"};
    EXPECT_EQ(paste_handoff_mode(settings, row.clip ? &*row.clip : nullptr, row.readable), row.mode) << row.what;
  }
}

TEST(PasteHandoffTest, TheStricterClassWins) {
  using enum OptOutMode;
  EXPECT_EQ(stricter_opt_out(None, CloudOnly), CloudOnly);
  EXPECT_EQ(stricter_opt_out(CloudOnly, None), CloudOnly);
  EXPECT_EQ(stricter_opt_out(CloudOnly, HistoryAndCloud), HistoryAndCloud);
  EXPECT_EQ(stricter_opt_out(HistoryAndCloud, None), HistoryAndCloud);
  EXPECT_EQ(stricter_opt_out(None, None), None);
}

}  // namespace
}  // namespace qm
