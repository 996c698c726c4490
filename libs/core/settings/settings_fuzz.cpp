// Feeds any bytes to the settings reader and the settings file, and checks what must hold for
// every input: nothing crashes; normalising settles and a normalised record writes and reads back
// the same; and loading the bytes as settings.json ends in a readable record or in the defaults
// with the file set aside unchanged, never a lost file.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/check.h"
#include "base/json/parse.h"
#include "core/settings/migration.h"
#include "core/settings/settings_reader.h"
#include "core/settings/settings_store.h"
#include "core/settings/settings_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::exists("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/settings-fuzz-XXXXXX");
    QM_CHECK(mkdtemp(pattern.data()) != nullptr, "no folder for the fuzz files");
    return fs::path(pattern);
  }();
  return dir;
}

void check_text_reader(std::string_view text) {
  auto parsed = qm::parse_settings_file_text(text);
  if (!parsed) return;
  qm::AppSettings settled = qm::normalize_settings(qm::migrate_settings(*parsed));
  QM_CHECK(qm::normalize_settings(settled) == settled, "normalising does not settle");
  // What the store writes (a normalised record) reads back as the same record.
  std::string written = qm::settings_file_text(settled);
  auto again = qm::parse_settings_file_text(written);
  QM_CHECK(again.has_value(), "a written record does not read back");
  QM_CHECK(qm::settings_file_text(*again) == written, "a written record reads back differently");
}

void check_page_reader(std::string_view text) {
  auto value = qm::json::parse(text, qm::json::kStrictValue);
  if (!value) return;
  auto read = qm::read_settings_from_ui(*value);
  if (!read) return;
  auto again = qm::read_settings_from_ui(qm::settings_to_json(*read));
  QM_CHECK(again.has_value(), "a record sent back by the page does not read");
}

void check_file(std::string_view bytes) {
  const fs::path path = work_dir() / "settings.json";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work_dir(), ec)) fs::remove_all(entry.path(), ec);
  QM_CHECK(qm::write_file_atomic(path, bytes).has_value(), "the fuzz file cannot be written");

  qm::JsonSettingsStore store(path, qm::default_settings());
  auto read = store.load_settings();
  QM_CHECK(read.has_value(), "loading failed");
  if (!*read) {
    std::size_t set_aside = 0;
    for (const auto& entry : fs::directory_iterator(work_dir())) {
      if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
        auto kept = qm::read_file(entry.path());
        QM_CHECK(kept && qm::as_text(*kept) == bytes, "the set-aside file differs from the original");
        ++set_aside;
      }
    }
    QM_CHECK(set_aside == 1 && !fs::exists(path), "an unreadable file was not set aside");
  } else {
    auto kept = qm::read_file(path);
    QM_CHECK(kept.has_value(), "a readable file went missing");
  }
  // Whatever was loaded can be saved again, unless it belongs to a newer layout.
  auto saved = store.store_settings(store.current_settings());
  QM_CHECK(saved || std::holds_alternative<qm::SettingsSchemaTooNew>(saved.error()), "saving failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_text_reader(text);
  check_page_reader(text);
  check_file(text);
  return 0;
}
