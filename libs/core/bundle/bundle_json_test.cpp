#include "core/bundle/bundle_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/settings/settings_writer.h"

namespace qm {
namespace {

using nlohmann::ordered_json;

constexpr TimeMs kMarch1 = 1'740'817'800'000;  // 2025-03-01T08:30:00Z

std::expected<Bundle, json::Error> read(std::string_view text) { return export_bundle_read(as_bytes(text)); }

std::string written(const Bundle& bundle) {
  std::string out;
  write_bundle_json(bundle, out);
  return out;
}

// A bundle around one clip given as JSON text.
std::string with_clip(std::string_view clip) {
  return std::string(R"({"exportedAt":"2025-03-01T08:30:00Z","device":"PC","collections":[],"clips":[)") +
         std::string(clip) + "]}";
}

BundleClip everything_clip() {
  BundleClip clip;
  clip.kind = ClipKind::Text;
  clip.content = "Zeile 1\n\tß \"quoted\" \\ \x01 end";
  clip.rtf = to_bytes("{\\rtf1 x}");
  clip.html = to_bytes("<b>x</b>");
  clip.created_at = kMarch1 + 250;
  clip.source_app = "WINWORD";
  clip.source_site = "example.com";
  clip.pinned = true;
  clip.saved = true;
  clip.title = "Greeting";
  clip.collections = {"Work", "Home"};
  clip.origin = ClipOrigin::Written;
  clip.trigger = "gr;";
  clip.trigger_ignores_case = true;
  clip.quick_transform = TransformId::HexEncode;
  clip.masked = true;
  clip.masked_by = MaskedBy{MaskedBy::Rule{"IBAN"}};
  clip.cloud_opt_out = true;
  clip.last_pasted_at = kMarch1 + 1000;
  clip.assignments.push_back({AssignmentTarget{AssignmentTarget::App{"Word", "WINWORD", "C:\\Office\\winword.exe"}},
                              Schedule{{Weekday::Mon, Weekday::Fri}, TimeWindow{480, 1020}, true},
                              TransformId::Base64Encode});
  clip.assignments.push_back({AssignmentTarget{AssignmentTarget::Site{"mail.example.com"}}, std::nullopt, std::nullopt});
  return clip;
}

TEST(BundleJson, AClipIsWrittenInKeyOrderAndReadBackAsItWas) {
  Bundle bundle;
  bundle.exported_at = kMarch1;
  bundle.device = "Büro-PC";
  bundle.collections = {"Work", "Home"};
  bundle.clips = {everything_clip()};
  const std::string text = written(bundle);
  EXPECT_EQ(text.find_first_of("\n "), text.find(' '));  // spaces only inside texts
  const auto parsed = ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed["clips"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "content", "rtf", "html", "createdAt", "sourceApp", "sourceProcess",
                                            "sourceSite", "pinned", "saved", "title", "collections", "origin", "trigger",
                                            "triggerIgnoresCase", "quickTransform", "masked", "maskedBy",
                                            "userUnmasked", "cloudOptOut", "lastPastedAt", "assignments"}));
  EXPECT_NE(text.find(R"("content":"Zeile 1\n\tß \"quoted\" \\ \u0001 end")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("createdAt":"2025-03-01T08:30:00.250Z")"), std::string::npos);
  EXPECT_NE(text.find(R"("maskedBy":{"by":"rule","note":"IBAN"})"), std::string::npos);
  EXPECT_EQ(parsed["exportedAt"], "2025-03-01T08:30:00Z");
  EXPECT_TRUE(parsed["rules"].is_null());
  EXPECT_TRUE(parsed["settings"].is_null());
  // A program's path stays on the computer it was found on.
  EXPECT_EQ(parsed["clips"][0]["assignments"][0]["target"].dump(),
            R"({"kind":"app","name":"Word","process":"WINWORD"})");
  EXPECT_EQ(parsed["clips"][0]["assignments"][1].dump(), R"({"target":{"kind":"site","domain":"mail.example.com"}})");

  auto back = read(text);
  ASSERT_TRUE(back) << back.error().text();
  Bundle expected = bundle;
  std::get<AssignmentTarget::App>(expected.clips[0].assignments[0].target.value).exe.reset();
  EXPECT_EQ(*back, expected);
}

TEST(BundleJson, APlainClipLeavesOutWhatItDoesNotHave) {
  BundleClip clip;
  clip.content = "x";
  clip.created_at = kMarch1;
  Bundle bundle;
  bundle.clips = {clip};
  const auto parsed = ordered_json::parse(written(bundle));
  EXPECT_EQ(parsed["clips"][0].dump(),
            R"({"kind":"text","content":"x","createdAt":"2025-03-01T08:30:00Z","sourceApp":null,"sourceProcess":null,)"
            R"("pinned":false,"saved":false,"title":null,"collections":[],"origin":"copied","trigger":null,)"
            R"("triggerIgnoresCase":false,"masked":false,"maskedBy":null,"userUnmasked":false,"cloudOptOut":false,)"
            R"("lastPastedAt":null})");
}

TEST(BundleJson, RulesAndSettingsGoLastAndComeBack) {
  Bundle bundle;
  bundle.rules = std::vector<PrivacyRule>{{"\\d{4}", "PIN", PrivacyAction::Mask}};
  AppSettings settings;
  settings.language = UiLanguage::En;
  bundle.settings = settings;
  const std::string text = written(bundle);
  EXPECT_NE(text.find(R"(,"rules":[{"pattern":"\\d{4}","note":"PIN","action":"mask"}],"settings":{"schemaVersion":)"),
            std::string::npos)
      << text;
  auto back = read(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, bundle);
}

TEST(BundleJson, DateTimesOfAnyOffsetReadAsUtc) {
  struct Case {
    std::string_view text;
    TimeMs at;
  };
  for (const Case& c : {Case{"2025-03-01T10:30:00+02:00", kMarch1}, Case{"2025-03-01T08:30:00.250Z", kMarch1 + 250},
                        Case{"2025-03-01T03:30:00.250000000-05:00", kMarch1 + 250}}) {
    auto bundle = read(with_clip(R"({"kind":"text","content":"a","createdAt":")" + std::string(c.text) + "\"}"));
    ASSERT_TRUE(bundle) << c.text << ": " << bundle.error().text();
    EXPECT_EQ(bundle->clips[0].created_at, c.at) << c.text;
  }
  EXPECT_EQ(bundle_time_text(kMarch1), "2025-03-01T08:30:00Z");
  EXPECT_EQ(bundle_time_text(kMarch1 + 250), "2025-03-01T08:30:00.250Z");
  EXPECT_EQ(bundle_time_text(kMarch1 + 7), "2025-03-01T08:30:00.007Z");
}

TEST(BundleJson, WhatTheReaderDefaultsAndWhatItIgnores) {
  auto bundle = read(
      R"({"clips":[{"kind":"image","content":"{}","createdAt":"2025-03-01T08:30:00Z","png":null,"quickTransform":3,)"
      R"("assignments":[{"target":{"kind":"site","domain":"a.b"},"schedule":null,"quickTransform":"noSuch"}],)"
      R"("later":{"anything":[1,2]}},)"
      R"({"kind":"files","content":"[]","createdAt":"2025-03-01T08:30:00Z","quickTransform":"noSuchTransform"}],)"
      R"("device":"PC","collections":["Work"],"exportedAt":"2025-03-01T08:30:00Z","extra":true})");
  ASSERT_TRUE(bundle) << bundle.error().text();
  EXPECT_FALSE(bundle->rules);
  EXPECT_FALSE(bundle->settings);
  ASSERT_EQ(bundle->clips.size(), 2u);
  const BundleClip& picture = bundle->clips[0];
  EXPECT_EQ(picture.kind, ClipKind::Image);
  EXPECT_FALSE(picture.png);
  EXPECT_FALSE(picture.quick_transform);
  EXPECT_EQ(picture.origin, ClipOrigin::Copied);
  ASSERT_EQ(picture.assignments.size(), 1u);
  EXPECT_FALSE(picture.assignments[0].schedule);
  EXPECT_FALSE(picture.assignments[0].quick_transform);
  EXPECT_FALSE(bundle->clips[1].quick_transform);
  EXPECT_TRUE(bundle->clips[1].collections.empty());
}

TEST(BundleJson, ReadsCanonicalBase64Only) {
  auto png = [](std::string_view value) {
    return read(with_clip(R"({"kind":"image","content":"{}","createdAt":"2025-03-01T08:30:00Z","png":")" +
                          std::string(value) + "\"}"));
  };
  auto good = png("QUI=");
  ASSERT_TRUE(good) << good.error().text();
  EXPECT_EQ(good->clips[0].png, to_bytes("AB"));
  for (std::string_view bad : {"QUI", "QUJD\\nREVG", "QUJ=", "QR==", "QUI=QUI=", "QU I="}) {
    auto refused = png(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().text().starts_with("invalid base64")) << bad << ": " << refused.error().text();
  }
}

TEST(BundleJson, AnyRefusalMakesTheWholeBundleUnreadable) {
  const std::string clip_start = R"({"kind":"text","content":"a","createdAt":"2025-03-01T08:30:00Z")";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"exportedAt":"2025-03-01T08:30:00Z","collections":[],"clips":[]})", "missing field `device` at line 1 column "},
      {R"({"exportedAt":"2025-03-01T08:30:00Z","device":"PC","clips":[]})", "missing field `collections`"},
      {with_clip(R"({"kind":"picture","content":"a","createdAt":"2025-03-01T08:30:00Z"})"),
       "unknown variant `picture`, expected one of `text`, `image`, `files`"},
      {with_clip(clip_start + R"(,"origin":"pasted"})"),
       "unknown variant `pasted`, expected one of `copied`, `written`, `imported`, `windowsHistory`"},
      {with_clip(R"({"kind":"text","content":"a"})"), "missing field `createdAt`"},
      {with_clip(clip_start + R"(,"pinned":true,"pinned":false})"), "duplicate field `pinned`"},
      {with_clip(clip_start + R"(,"maskedBy":{"by":"someone"}})"), "unknown variant `someone`"},
      {with_clip(clip_start + R"(,"assignments":[{"schedule":null}]})"), "missing field `target`"},
      {with_clip(clip_start + R"(,"createdAt":"yesterday"})"), "duplicate field `createdAt`"},
      {with_clip(R"({"kind":"text","content":"a","createdAt":"yesterday"})"), "invalid date-time"},
      {with_clip(clip_start + "}") + "x", "trailing characters at line 1 column "},
      {with_clip(clip_start + R"(,"deep":)" + std::string(129, '[') + std::string(129, ']') + "}"),
       "recursion limit exceeded"},
      {R"({"exportedAt":"2025-03-01T08:30:00Z","device":"PC","collections":[],"clips":[],"rules":[{"action":"mask"}]})",
       "missing field `pattern`"},
  };
  for (const Case& c : cases) {
    auto bundle = read(c.text);
    ASSERT_FALSE(bundle) << c.text;
    EXPECT_NE(bundle.error().text().find(c.message), std::string::npos) << c.text << "\n" << bundle.error().text();
    EXPECT_TRUE(bundle.error().at) << c.text;
  }
}

}  // namespace
}  // namespace qm
