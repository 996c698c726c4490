#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace qm {

// Why text recognition gave no text.
enum class OcrFailure {
  Unavailable,  // no recognizer for the user's languages
  Unreadable,   // the picture cannot be read or prepared
  Failed,       // the engine cannot be reached or the recognition itself fails
};

// One recognition engine, made for one recognition request and dropped after it.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // The text of each line found in a prepared picture (PNG bytes, opaque, no side beyond the
  // platform's maximum), top to bottom; the engine logs its own failures.
  virtual std::expected<std::vector<std::string>, OcrFailure> recognize_lines(ByteView prepared_png) = 0;
};

// The platform's text recognition, implemented by the platform services.
class OcrPlatform {
 public:
  virtual ~OcrPlatform() = default;
  // The longest side a picture handed to an engine may have; nothing when the recognition
  // service cannot be reached.
  virtual std::optional<std::uint32_t> max_image_dimension() const = 0;
  // An engine for the first of the user's profile languages that has a recognizer; nothing when
  // none has one (or the service fails). No other language is tried.
  virtual std::unique_ptr<OcrEngine> create_engine_for_user_languages() const = 0;
};

}  // namespace qm
