#include "core/settings/lenient_choice.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "core/settings/hex_colour.h"
#include "core/settings/testing/settings_text.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::MemberCase;
using testing::unknown_value_warning;

const std::string kThemes = "expected one of `system`, `light`, `dark`";

TEST(LenientChoice, NameChoicesFallBackWithTheGeneralMessage) {
  const MemberCase cases[] = {
      {R"("theme": "dark")", [](AppSettings& s) { s.theme = ThemeChoice::Dark; }, ""},
      {R"("theme": {"dark": null})", [](AppSettings& s) { s.theme = ThemeChoice::Dark; }, ""},
      {R"("theme": "Dark")", [](AppSettings&) {},
       unknown_value_warning("\"Dark\"", "unknown variant `Dark`, " + kThemes)},
      {R"("theme": " dark")", [](AppSettings&) {},
       unknown_value_warning("\" dark\"", "unknown variant ` dark`, " + kThemes)},
      {R"("theme": {"dark": 1})", [](AppSettings&) {},
       unknown_value_warning("{\"dark\":1}", "invalid type: integer `1`, expected unit")},
      {R"("theme": {"dark": {}})", [](AppSettings&) {},
       unknown_value_warning("{\"dark\":{}}", "invalid type: map, expected unit")},
      {R"("theme": {})", [](AppSettings&) {},
       unknown_value_warning("{}", "invalid value: map, expected map with a single key")},
      {R"("theme": {"dark": null, "light": null})", [](AppSettings&) {},
       unknown_value_warning("{\"dark\":null,\"light\":null}", "invalid value: map, expected map with a single key")},
      {R"("theme": null)", [](AppSettings&) {},
       unknown_value_warning("null", "invalid type: null, expected string or map")},
      {R"("theme": 2)", [](AppSettings&) {},
       unknown_value_warning("2", "invalid type: integer `2`, expected string or map")},
      {R"("theme": ["dark"])", [](AppSettings&) {},
       unknown_value_warning("[\"dark\"]", "invalid type: sequence, expected string or map")},
      {R"("windowBackdrop": "solid", "language": "en", "libraryView": "gallery", "queuePlacement": "own",
          "fieldSearchMode": "both", "popupMonitor": "fixed", "queueOwnMonitor": "free")",
       [](AppSettings& s) {
         s.window_backdrop = BackdropChoice::Solid;
         s.language = UiLanguage::En;
         s.library_view = LibraryViewMode::Gallery;
         s.queue_placement = QueuePlacement::Own;
         s.field_search_mode = FieldSearchMode::Both;
         s.popup_monitor = MonitorChoice::Fixed;
         s.queue_own_monitor = MonitorChoice::Free;
       },
       ""},
      {R"("language": "fr")", [](AppSettings&) {},
       unknown_value_warning("\"fr\"", "unknown variant `fr`, expected `de` or `en`")},
      {R"("popupPlacement": "topCenter", "popupFocusFallback": {"cursor": null})",
       [](AppSettings& s) {
         s.popup_placement = Placement::TopCenter;
         s.popup_focus_fallback = Placement::Cursor;
       },
       ""},
      {R"("popupMonitor": "mouse")", [](AppSettings& s) { s.popup_monitor = MonitorChoice::ActiveWindow; },
       unknown_value_warning("\"mouse\"", "unknown variant `mouse`, expected one of `activeWindow`, `cursor`, `primary`, `fixed`, `free`")},
      {R"("popupPlacement": "nowhere")", [](AppSettings&) {},
       unknown_value_warning("\"nowhere\"",
               "unknown variant `nowhere`, expected one of `center`, `cursor`, `topCenter`, `topRight`, "
               "`bottomRight`, `topLeft`, `middleLeft`, `middleRight`, `bottomLeft`, `bottomCenter`, `focus`, `custom`")},
      // An unreadable private-copy choice discards, whatever the record default says.
      {R"("markedPrivateClips": "hide")", [](AppSettings& s) { s.marked_private_clips = PrivacyAction::Discard; },
       unknown_value_warning("\"hide\"", "unknown variant `hide`, expected `discard` or `mask`")},
      {R"("markedPrivateClips": "discard")", [](AppSettings& s) { s.marked_private_clips = PrivacyAction::Discard; }, ""},
      {R"("popupOwnPosition": "middle")", [](AppSettings& s) { s.popup_own_position = Placement::Focus; },
       "own position \"middle\" is unknown to this build, deriving one: unknown variant `middle`, expected one of "
       "`center`, `cursor`, `topCenter`, `topRight`, `bottomRight`, `topLeft`, `middleLeft`, `middleRight`, "
       "`bottomLeft`, `bottomCenter`, `focus`, `custom`"},
      {R"("popupOwnPosition": "topLeft")", [](AppSettings& s) { s.popup_own_position = Placement::TopLeft; }, ""},
      // Within one text a repeated name inside a leniently read value keeps the later value.
      {R"("theme": {"dark": null, "dark": null})", [](AppSettings& s) { s.theme = ThemeChoice::Dark; }, ""},
  };
  testing::check_member_cases(cases);
}

TEST(LenientChoice, AccentsCountsAndHandOff) {
  const MemberCase cases[] = {
      {R"("accent": "windows")", [](AppSettings& s) { s.accent = {AccentKind::Windows}; }, ""},
      {R"("accent": "quillmere")", [](AppSettings&) {}, ""},
      {R"("accent": "#1A2B3c")", [](AppSettings& s) { s.accent = {AccentKind::Custom, 0x1a, 0x2b, 0x3c}; }, ""},
      {R"("accent": "Windows")", [](AppSettings&) {}, unknown_value_warning("\"Windows\"", "unknown accent Windows")},
      {R"("accent": "#12345")", [](AppSettings&) {}, unknown_value_warning("\"#12345\"", "unknown accent #12345")},
      {R"("accent": {"windows": null})", [](AppSettings&) {},
       unknown_value_warning("{\"windows\":null}", "invalid type: map, expected a string")},
      {R"("accent": null)", [](AppSettings&) {},
       unknown_value_warning("null", "invalid type: null, expected a string")},
      {R"("savedAccents": ["#FF0000", "#ff0000", "#00ff00", "bad", 7, "#0000FF", "#123456"])",
       [](AppSettings& s) { s.saved_accents = {"#00ff00", "#0000ff", "#123456"}; }, ""},
      {R"("savedAccents": ["#FF0000", "#00ff00", "#ff0000"])",
       [](AppSettings& s) { s.saved_accents = {"#00ff00", "#ff0000"}; }, ""},
      {R"("savedAccents": "#ff0000")", [](AppSettings&) {}, ""},
      {R"("savedAccents": null)", [](AppSettings&) {}, ""},
      {R"("queueShown": 0)", [](AppSettings& s) { s.queue_shown = 1; }, ""},
      {R"("queueShown": 4)", [](AppSettings& s) { s.queue_shown = 4; }, ""},
      {R"("queueShown": 9)", [](AppSettings& s) { s.queue_shown = 5; }, ""},
      {R"("queueShown": 18446744073709551615)", [](AppSettings& s) { s.queue_shown = 5; }, ""},
      {R"("queueShown": 2.0)", [](AppSettings&) {}, "queue count 2.0 is no number this build reads, using the default"},
      {R"("queueShown": -1)", [](AppSettings&) {}, "queue count -1 is no number this build reads, using the default"},
      {R"("queueShown": "3")", [](AppSettings&) {}, "queue count \"3\" is no number this build reads, using the default"},
      {R"("queueShown": null)", [](AppSettings&) {}, "queue count null is no number this build reads, using the default"},
      {R"("clipboardHandoff": true)", [](AppSettings& s) { s.clipboard_handoff = true; }, ""},
      {R"("clipboardHandoff": "exceptListedApps")", [](AppSettings& s) { s.clipboard_handoff = true; }, ""},
      {R"("clipboardHandoff": "always")", [](AppSettings& s) { s.clipboard_handoff = true; }, ""},
      {R"("clipboardHandoff": "never")", [](AppSettings&) {}, ""},
      {R"("clipboardHandoff": 0)", [](AppSettings&) {}, ""},
      {R"("clipboardHandoff": null)", [](AppSettings&) {}, ""},
  };
  testing::check_member_cases(cases);

  // Beyond the unsigned 64-bit range (the page's parser already made it a floating point number).
  testing::LogCapture log;
  auto beyond = testing::settings_from_text(R"({"queueShown": 18446744073709551616})");
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->queue_shown, 3u);
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "queue count 18446744073709551616 is no number this build reads, using the default"));
}

std::string unsuited(const std::string& value) {
  return "quick transform " + value + " does not suit this kind of clip, using the default";
}

TEST(LenientChoice, QuickTransformsMustSuitTheirClipKind) {
  const MemberCase cases[] = {
      {R"("quickTransforms": {"text": "upper", "image": "qrRead", "files": "pathsName"})",
       [](AppSettings& s) { s.quick_transforms = {TransformId::Upper, TransformId::QrRead, TransformId::PathsName}; }, ""},
      {R"("quickTransforms": {"text": {"upper": null}})",
       [](AppSettings& s) { s.quick_transforms.text = TransformId::Upper; }, ""},
      {R"("quickTransforms": {})", [](AppSettings&) {}, ""},
      {R"("quickTransforms": ["sha256"])", [](AppSettings& s) { s.quick_transforms.text = TransformId::Sha256; }, ""},
      {R"("quickTransforms": {"text": "Upper"})", [](AppSettings&) {}, unsuited("\"Upper\"")},
      {R"("quickTransforms": {"text": 18})", [](AppSettings&) {}, unsuited("18")},
      {R"("quickTransforms": {"text": ["upper"]})", [](AppSettings&) {}, unsuited("[\"upper\"]")},
      {R"("quickTransforms": {"text": {"upper": 1}})", [](AppSettings&) {}, unsuited("{\"upper\":1}")},
      {R"("quickTransforms": {"text": "ocrText"})", [](AppSettings&) {}, unsuited("\"ocrText\"")},
      {R"("quickTransforms": {"image": "qrEncode"})", [](AppSettings&) {}, unsuited("\"qrEncode\"")},
      {R"("quickTransforms": {"files": "newGuid"})", [](AppSettings&) {}, unsuited("\"newGuid\"")},
      {R"("quickTransforms": {"image": null})", [](AppSettings&) {}, ""},
  };
  testing::check_member_cases(cases);
  testing::BadMemberCase bad[] = {
      {R"("quickTransforms": null)", "invalid type: null, expected struct QuickTransforms at line 1 column 24"},
      {R"("quickTransforms": ["upper", "ocrText", "pathsFull", "plainText"])",
       "trailing characters at line 1 column 65"},
  };
  testing::check_bad_member_cases(bad);
}

TEST(HexColour, SixHexDigitsBehindAHashSign) {
  struct Case {
    const char* text;
    std::optional<Rgb> colour;
  } cases[] = {
      {"#1a2B3c", Rgb{0x1a, 0x2b, 0x3c}}, {"#FFFFFF", Rgb{255, 255, 255}}, {"#000000", Rgb{0, 0, 0}},
      {"#123", std::nullopt},             {"123456", std::nullopt},         {"#1234567", std::nullopt},
      {"#12345g", std::nullopt},          {"#+12345", std::nullopt},        {" #123456", std::nullopt},
      {"#12345\xC3\xA4", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_colour(c.text), c.colour) << c.text;
  EXPECT_EQ(format_hex_colour({31, 95, 224}), "#1f5fe0");
}

}  // namespace
}  // namespace qm
