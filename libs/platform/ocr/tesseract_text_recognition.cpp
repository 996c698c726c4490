#include "platform/ocr/tesseract_text_recognition.h"

#include <array>
#include <string_view>
#include <utility>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "base/log.h"
#include "core/pictures/decode_picture_rgba.h"
#include "os/locale.h"

namespace qm::platform {
namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::ocr";

// The longest side the recognition service accepts.
constexpr std::uint32_t kMaxImageDimension = 10000;

// Screen pictures: the resolution the engine assumes for the lettering's size.
constexpr int kScreenPixelsPerInch = 96;

// Primary language (low ten bits of the language id) to the name of its language data.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 10> kLanguages = {{
    {0x07, "deu"}, {0x09, "eng"}, {0x0a, "spa"}, {0x0c, "fra"}, {0x10, "ita"},
    {0x13, "nld"}, {0x15, "pol"}, {0x16, "por"}, {0x1d, "swe"}, {0x06, "dan"},
}};

// Keeps the engine's own progress and diagnostic lines out of the program's output.
void quieten(tesseract::TessBaseAPI& api) { api.SetVariable("debug_file", "/dev/null"); }

class TesseractEngine final : public OcrEngine {
 public:
  explicit TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
  ~TesseractEngine() override { api_->End(); }

  std::expected<std::vector<std::string>, OcrFailure> recognize_lines(ByteView prepared_png) override {
    auto picture = decode_picture_rgba(prepared_png);
    if (!picture) {
      log::get(kLogTarget).warn("a picture could not be prepared for text recognition: {}", "the picture does not decode");
      return std::unexpected(OcrFailure::Unreadable);
    }
    api_->SetImage(picture->rgba.data(), static_cast<int>(picture->width), static_cast<int>(picture->height), 4,
                   static_cast<int>(picture->width * 4));
    api_->SetSourceResolution(kScreenPixelsPerInch);
    if (api_->Recognize(nullptr) != 0) {
      log::get(kLogTarget).warn("text recognition failed: {}", "the engine could not recognise the picture");
      return std::unexpected(OcrFailure::Failed);
    }
    return lines();
  }

 private:
  // Each line's words as the engine joins them, without its line end.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return out;
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      std::string line(text.get());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      out.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return out;
  }

  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace

std::optional<std::string> tesseract_language(std::uint16_t language_id) {
  const std::uint16_t primary = language_id & 0x3ff;
  for (const auto& [id, name] : kLanguages)
    if (id == primary) return std::string(name);
  return std::nullopt;
}

std::optional<std::uint32_t> TesseractTextRecognition::max_image_dimension() const { return kMaxImageDimension; }

std::unique_ptr<OcrEngine> TesseractTextRecognition::create_engine_for_user_languages() const {
  const auto language = tesseract_language(locale_.user_default_ui_language());
  if (!language) return nullptr;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  quieten(*api);
  // Fails when the language's data is not installed.
  if (api->Init(nullptr, language->c_str(), tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  quieten(*api);
  return std::make_unique<TesseractEngine>(std::move(api));
}

}  // namespace qm::platform
