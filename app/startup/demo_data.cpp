#include "app/startup/demo_data.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/startup/startup_clock.h"
#include "base/ascii.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "core/capture/rule_templates.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/settings/settings_store.h"
#include "core/store/clip_store.h"
#include "core/store/db/clip_content_text.h"

namespace qm::app {

namespace {

struct DemoSample {
  int age_minutes;
  ClipKind kind;
  std::string_view app;
  std::string_view exe;
  std::string_view content;
  std::uint64_t size_bytes;  // 0: the content's length
  bool pinned;
};

constexpr std::array<DemoSample, 10> kDemoSamples{{
    {2, ClipKind::Text, "Visual Studio Code", "Code.exe",
     "fn main() {\n    let clips = store.query(\"recent\");\n    for c in clips {\n        println!(\"{}\", c.title);\n    }\n}\n",
     0, false},
    {6, ClipKind::Text, "Firefox", "firefox.exe", "https://github.com/quillmere/quillmere/releases/tag", 0, false},
    {11, ClipKind::Image, "Snipping Tool", "SnippingTool.exe", "", 0, false},
    {18, ClipKind::Files, "File Explorer", "explorer.exe",
     R"(["C:\\Users\\Demo\\Documents\\Offer 2026.docx","C:\\Users\\Demo\\Documents\\Budget.xlsx","C:\\Users\\Demo\\Documents\\Notes.pdf"])",
     0, false},
    {25, ClipKind::Text, "File Explorer", "explorer.exe", "C:\\Projects\\quillmere\\src\\app\\startup.rs", 0, false},
    {41, ClipKind::Text, "Windows Terminal", "WindowsTerminal.exe",
     "{\n  \"name\": \"quillmere\",\n  \"version\": \"1.4.2\",\n  \"private\": true,\n  \"license\": \"MIT\"\n}", 0, false},
    {64, ClipKind::Text, "Outlook", "OUTLOOK.EXE",
     "Vielen Dank für Ihre Nachricht. Ich melde mich bis Freitag mit dem Angebot. Beste Grüße, Jana", 0, false},
    {130, ClipKind::Text, "Windows Terminal", "WindowsTerminal.exe", "cXVpbGxtZXJlLWRlbW8=", 0, false},
    {190, ClipKind::Text, "Outlook", "OUTLOOK.EXE", "jana@example.com", 0, true},
    {2900, ClipKind::Text, "Firefox", "firefox.exe", "https://meet.example.com/abc-defg-hij", 0, true},
}};

struct ProgramPath {
  std::string_view exe;
  std::string_view path;
};

constexpr std::array<ProgramPath, 6> kDemoProgramPaths{{
    {"code.exe", "C:\\Users\\Demo\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe"},
    {"firefox.exe", "C:\\Program Files\\Mozilla Firefox\\firefox.exe"},
    {"snippingtool.exe", "C:\\Windows\\System32\\SnippingTool.exe"},
    {"explorer.exe", "C:\\Windows\\explorer.exe"},
    {"windowsterminal.exe", "C:\\Program Files\\WindowsApps\\Microsoft.WindowsTerminal\\WindowsTerminal.exe"},
    {"outlook.exe", "C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE"},
}};

constexpr std::array<std::string_view, 3> kDemoExcludedApps{"Slack", "mstsc", "Signal"};

std::optional<std::string_view> demo_program_path(std::string_view exe) {
  for (const ProgramPath& row : kDemoProgramPaths) {
    if (equals_ascii_ci(row.exe, exe)) return row.path;
  }
  return std::nullopt;
}

constexpr std::uint32_t kDemoPictureWidth = 480;
constexpr std::uint32_t kDemoPictureHeight = 270;

// A made-up screenshot: a window with a title bar and three lines of text on a blue desktop.
Bytes demo_picture_rgba() {
  Bytes rgba(std::size_t{kDemoPictureWidth} * kDemoPictureHeight * 4);
  for (std::uint32_t y = 0; y < kDemoPictureHeight; ++y) {
    for (std::uint32_t x = 0; x < kDemoPictureWidth; ++x) {
      std::uint8_t* px = &rgba[(std::size_t{y} * kDemoPictureWidth + x) * 4];
      const bool window = x >= 60 && x < 420 && y >= 40 && y < 230;
      const bool title = window && y < 64;
      const bool text_line = window && !title && x >= 84 && (y - 88) % 36 < 10 && y < 190 && x < 396 - (y % 3) * 40;
      std::uint8_t r = static_cast<std::uint8_t>(24 + y / 6), g = static_cast<std::uint8_t>(70 + y / 5), b = 160;
      if (window) r = g = b = 250;
      if (title) r = 36, g = 99, b = 235;
      if (text_line) r = g = b = 180;
      px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    }
  }
  return rgba;
}

CapturedClip demo_clip(const DemoSample& sample) {
  CapturedClip clip;
  clip.kind = sample.kind;
  clip.content = Bytes(sample.content.begin(), sample.content.end());
  clip.source_app = std::string(sample.app);
  clip.source_process = std::string(sample.exe);
  if (auto path = demo_program_path(sample.exe)) clip.source_exe = std::string(*path);
  clip.size_bytes = sample.size_bytes != 0 ? sample.size_bytes : sample.content.size();
  return clip;
}

// The picture sample as capture stores a copied picture: its PNG in a payload file.
std::expected<void, StoreError> give_picture(CapturedClip& clip, const BlobFiles& blobs) {
  const std::optional<Bytes> png = encode_png(kDemoPictureWidth, kDemoPictureHeight, demo_picture_rgba());
  if (!png) return std::unexpected(StoreError::io("the demo picture could not be encoded"));
  QM_ASSIGN_OR_RETURN(std::string blob, blobs.write_blob(Id::random_v4(), *png));
  clip.content = to_bytes(hash_clip_content("PNG", *png, kDemoPictureWidth, kDemoPictureHeight));
  clip.size_bytes = png->size();
  clip.blob_path = std::move(blob);
  return {};
}

std::expected<std::size_t, StoreError> store_demo_clips(ClipStore& store, const BlobFiles& blobs, StartupClock& clock) {
  std::array<DemoSample, 10> oldest_first = kDemoSamples;
  std::ranges::sort(oldest_first, std::greater<>{}, &DemoSample::age_minutes);
  std::size_t stored = 0;
  for (const DemoSample& sample : oldest_first) {
    CapturedClip clip = demo_clip(sample);
    if (sample.kind == ClipKind::Image) QM_TRY(give_picture(clip, blobs));
    clock.hold_back(TimeMs{sample.age_minutes} * 60 * 1000);
    auto outcome = store.insert_captured(clip);
    clock.hold_back(0);
    if (!outcome) {
      if (clip.blob_path) (void)blobs.remove_blob(*clip.blob_path);
      return std::unexpected(outcome.error());
    }
    if (sample.pinned) {
      QM_TRY(store.set_pinned(outcome->clip.id, true));
    }
    ++stored;
  }
  return stored;
}

}  // namespace

std::size_t seed_demo_data(ClipStore& store, const BlobFiles& blobs, SettingsStore& settings, StartupClock& clock) {
  auto& logger = log::get("quillmere_lib::startup");
  auto count = store.count_clips();
  if (!count) {
    logger.warn("demo seed failed: {}", count.error().text());
    return 0;
  }
  if (*count != 0) return 0;
  auto stored = store_demo_clips(store, blobs, clock);
  if (!stored) {
    logger.warn("demo seed failed: {}", stored.error().text());
    return 0;
  }
  if (settings.current_settings().excluded_apps.empty()) {
    auto saved = settings.update_settings([](AppSettings& record) {
      for (std::string_view name : kDemoExcludedApps) record.excluded_apps.push_back({std::string(name)});
      if (record.rules.empty()) record.rules = default_privacy_rules(record.language);
    });
    if (!saved) logger.warn("demo seed failed: {}", fmt_settings_error(saved.error()));
  }
  logger.info("seeded {} demo clips", *stored);
  return *stored;
}

}  // namespace qm::app
