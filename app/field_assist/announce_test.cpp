#include "app/field_assist/announce.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/field_assist/field_assist_record.h"
#include "core/settings/app_settings.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

std::vector<std::string> keys_of(const json::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(AnnouncePayload, KeysInOrderTextNullWithoutAClipAndPositionOnlyWhenGiven) {
  AppSettings settings;
  const json::Json bare = announce_payload(Announcement::Inserted, std::nullopt, settings, std::nullopt);
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"announce", "text", "acceptKey", "toggleKey"}));
  EXPECT_EQ(bare["announce"], "inserted");
  EXPECT_TRUE(bare["text"].is_null());
  EXPECT_EQ(bare["acceptKey"], json::Json::array({"Tab"}));
  EXPECT_EQ(bare["toggleKey"], json::Json::array({"Ctrl", "Space"}));

  const json::Json offered = announce_payload(Announcement::Available, ClipLabel{ClipLabel::Kind::Title, "Greeting", {}},
                                              settings, AnnouncePosition{1, 3});
  EXPECT_EQ(keys_of(offered), (std::vector<std::string>{"announce", "text", "acceptKey", "toggleKey", "position"}));
  EXPECT_EQ(offered["text"].dump(), R"({"kind":"title","text":"Greeting"})");
  EXPECT_EQ(offered["position"].dump(), R"({"index":1,"count":3})");

  const json::Json masked = announce_payload(Announcement::Hidden, ClipLabel{ClipLabel::Kind::Masked, {}, MaskedBy{MaskedBy::User{}}},
                                             settings, std::nullopt);
  EXPECT_EQ(masked["text"]["kind"], "masked");
  EXPECT_TRUE(masked["text"].contains("maskedBy"));
}

TEST(AnnouncePayload, AnUnreadableToggleKeyAnnouncesTheBuiltInOne) {
  AppSettings settings;
  settings.field_toggle_key = "Ctrl+Nonsense+";
  settings.field_accept_key = "\xff";
  const json::Json out = announce_payload(Announcement::Available, std::nullopt, settings, std::nullopt);
  EXPECT_EQ(out["toggleKey"], json::Json::array({"Ctrl", "Space"}));
  EXPECT_EQ(out["acceptKey"], json::Json::array({"Tab"}));
}

// One line per route every ten minutes: the routes keep their own time.
TEST(WatchedFieldArmed, EachRouteIsLoggedAtMostOnceInTenMinutes) {
  using namespace std::chrono_literals;
  testing::LogCapture log;
  FieldAssistRecord record;
  Moment now = Moment{} + 1h;
  record.steady_now = [&] { return now; };
  const auto lines = [&](const std::string& route) {
    const std::string text = "a watched field was armed, " + route + "; its preview is asked for at once";
    const auto all = log.lines();
    return std::ranges::count_if(all, [&](const testing::LogLine& l) { return l.message == text; });
  };
  log_watched_field_armed(record, false, std::nullopt, true);
  now += 1s;
  log_watched_field_armed(record, false, std::nullopt, true);
  EXPECT_EQ(lines("read through Windows"), 1);
  log_watched_field_armed(record, true, std::nullopt, true);
  log_watched_field_armed(record, false, false, true);
  EXPECT_EQ(lines("reported by the browser extension"), 1) << "its own slot";
  EXPECT_EQ(lines("read through Windows in a browser with the extension"), 1);
  log_watched_field_armed(record, false, true, true);
  EXPECT_EQ(log.lines().size(), 3u) << "the extension reports that field itself: nothing";
  now += 599s;
  log_watched_field_armed(record, false, std::nullopt, true);
  EXPECT_EQ(lines("read through Windows"), 2) << "600 s after the first";
}

}  // namespace
}  // namespace qm::app
