#include "core/updates/update_status.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UpdateStatusJson, WritesEachStateWithItsOwnKeysInOrder) {
  const std::pair<UpdateStatus, const char*> rows[] = {
      {UpdateStatus::off(), R"({"state":"off"})"},
      {UpdateStatus::idle(), R"({"state":"idle"})"},
      {UpdateStatus::checking(false), R"({"state":"checking"})"},
      {UpdateStatus::checking(true), R"({"state":"checking","startup":true})"},
      {UpdateStatus::available("1.9.0"), R"({"state":"available","version":"1.9.0"})"},
      {UpdateStatus::downloading("1.9.0", 30), R"({"state":"downloading","version":"1.9.0","percent":30})"},
      {UpdateStatus::ready("1.9.0"), R"({"state":"ready","version":"1.9.0"})"},
      {UpdateStatus::failed(), R"({"state":"failed"})"},
  };
  for (const auto& [status, text] : rows) EXPECT_EQ(update_status_text(status), text);
}

TEST(DisplayVersion, DropsOnlyTheBetaAndANumberedPreview) {
  const std::pair<const char*, const char*> rows[] = {
      {"1.9.0-beta", "1.9.0"},
      {"1.9.0-preview.12", "1.9.0"},
      {"1.9.0-preview.x", "1.9.0-preview.x"},
      {"1.9.0-preview.", "1.9.0-preview."},
      {"1.9.0-preview.1-preview.2", "1.9.0-preview.1"},
      {"1.9.0-beta.2", "1.9.0-beta.2"},
      {"1.9.0", "1.9.0"},
      {"-beta", ""},
  };
  for (const auto& [version, shown] : rows) EXPECT_EQ(display_version(version), shown) << version;
}

TEST(UpdateTrayLabel, NamesTheEntryInBothLanguages) {
  const struct {
    UpdateStatus status;
    const char* english;  // null: no entry
    const char* german;
  } rows[] = {
      {UpdateStatus::available("1.9.0-beta"), "Download update 1.9.0", "Update 1.9.0 herunterladen"},
      {UpdateStatus::downloading("1.9.0", 42), "Downloading update \u2026 42%", "Update wird geladen \u2026 42 %"},
      {UpdateStatus::ready("1.9.0"), "Restart to update", "Neu starten f\u00fcr das Update"},
      {UpdateStatus::idle(), nullptr, nullptr},
      {UpdateStatus::checking(true), nullptr, nullptr},
      {UpdateStatus::failed(), nullptr, nullptr},
      {UpdateStatus::off(), nullptr, nullptr},
  };
  for (const auto& row : rows) {
    const auto english = update_tray_label(row.status, true);
    const auto german = update_tray_label(row.status, false);
    if (row.english == nullptr) {
      EXPECT_FALSE(english) << update_status_text(row.status);
      EXPECT_FALSE(german) << update_status_text(row.status);
      continue;
    }
    EXPECT_EQ(english.value_or("<none>"), row.english);
    EXPECT_EQ(german.value_or("<none>"), row.german);
  }
}

}  // namespace
}  // namespace qm
