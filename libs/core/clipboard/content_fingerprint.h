#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/history_entry.h"
#include "core/crypto/sha256.h"

namespace qm {

// The identity of clipboard content across its forms: a SHA-256 digest over a fixed layout of
// the text, the paths, the picture's bytes or its normalised pixels. Never stored.
struct ContentFingerprint {
  static constexpr std::uint32_t kBytes = 0;
  static constexpr std::uint32_t kPicture = 1;
  static constexpr std::uint32_t kNothing = 2;

  std::uint32_t kind = kNothing;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Sha256Digest digest{};
  std::uint8_t tag = 0;  // 'T' text, 'F' files, 'B' picture bytes that do not decode, 'P' picture

  bool operator==(const ContentFingerprint&) const = default;
};

// SHA-256 over the tag, then each part as its length (u64, little-endian) and its bytes.
ContentFingerprint content_fingerprint(std::uint8_t tag, std::span<const ByteView> parts);
ContentFingerprint text_fingerprint(std::string_view text);
ContentFingerprint files_fingerprint(const std::vector<std::string>& paths);
// SHA-256 over 'P', width and height (u32, little-endian) and the pixels premultiplied by their
// alpha (fully transparent ones as zeros), taken in slices so the copy stays small.
ContentFingerprint picture_fingerprint(std::uint32_t width, std::uint32_t height, ByteView rgba);
// A PNG's fingerprint: of its pixels when it decodes, else of its bytes ('B').
ContentFingerprint png_fingerprint(ByteView png);

// By the first that applies: non-empty text, non-empty files, the picture, else nothing.
ContentFingerprint fingerprint_of_snapshot(const ClipboardSnapshot& snapshot);
// The entry's non-empty text, else its picture, else nothing.
ContentFingerprint fingerprint_of_history_entry(const HistoryEntry& entry);

// "nothing", "files", "text" or "picture", as the own-write log lines name a fingerprint.
std::string_view fingerprint_kind_word(const ContentFingerprint& fingerprint);

}  // namespace qm
