#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/settings/pinned_transforms.h"
#include "core/settings/settings_reader.h"
#include "core/settings/settings_store.h"
#include "core/settings/settings_writer.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;
constexpr int kRounds = 25;

AppSettings read_back(const fs::path& path) {
  auto bytes = read_file(path);
  EXPECT_TRUE(bytes);
  auto settings = parse_settings_file_text(bytes ? as_text(*bytes) : "");
  EXPECT_TRUE(settings) << (settings ? "" : settings.error().text());
  return settings ? *settings : AppSettings{};
}

// Overlapping saves used to write the one ".tmp" file at the same time, and a toggle that read
// the record before another save finished wrote its stale copy over that save.
TEST(SettingsStoreThreads, OverlappingChangesAreNeitherLostNorInterleaved) {
  testing::TempEnv env;
  fs::path path = env.data_dir() / "settings.json";
  JsonSettingsStore store(path, default_settings());
  std::atomic<int> announced = 0;
  store.subscribe_settings([&](const AppSettings&) { ++announced; });

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        if (t % 2 == 0) {
          EXPECT_TRUE(toggle_pinned_transform_task(store, "t" + std::to_string(t) + "-" + std::to_string(r)));
        } else {
          EXPECT_TRUE(store.update_settings([](AppSettings& s) { s.popup_width = s.popup_width.value_or(0) + 1; }));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  AppSettings current = store.current_settings();
  EXPECT_EQ(current.pinned_transforms.size(), static_cast<std::size_t>(kThreads / 2 * kRounds));
  for (int t = 0; t < kThreads; t += 2)
    for (int r = 0; r < kRounds; ++r) {
      std::string name = "t" + std::to_string(t) + "-" + std::to_string(r);
      EXPECT_NE(std::find(current.pinned_transforms.begin(), current.pinned_transforms.end(), name),
                current.pinned_transforms.end())
          << name;
    }
  EXPECT_EQ(current.popup_width, static_cast<std::uint32_t>(kThreads / 2 * kRounds));
  EXPECT_EQ(announced.load(), kThreads * kRounds);
  EXPECT_TRUE(read_back(path) == current);
  EXPECT_FALSE(fs::exists(env.data_dir() / "settings.json.tmp"));
}

TEST(SettingsStoreThreads, TheFileAlwaysHoldsTheRecordOfOneWholeSave) {
  testing::TempEnv env;
  fs::path path = env.data_dir() / "settings.json";
  JsonSettingsStore store(path, default_settings());
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) {
      auto bytes = read_file(path);
      if (!bytes) continue;  // not written yet
      auto settings = parse_settings_file_text(as_text(*bytes));
      ASSERT_TRUE(settings) << settings.error().text();
      // Every save writes a record whose note and width belong together.
      ASSERT_EQ(settings->rules.size(), 1u);
      EXPECT_EQ(settings->rules[0].note, std::to_string(settings->popup_width.value_or(0)));
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        AppSettings s = default_settings();
        std::uint32_t width = static_cast<std::uint32_t>(t * 1000 + r);
        s.popup_width = width;
        // A long text so that interleaved writes would show.
        s.rules = {{std::string(20000, static_cast<char>('a' + t)), std::to_string(width), PrivacyAction::Mask}};
        EXPECT_TRUE(store.store_settings(s));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();
  EXPECT_TRUE(read_back(path) == store.current_settings());
}

}  // namespace
}  // namespace qm
