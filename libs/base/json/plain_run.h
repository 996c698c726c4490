#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::json {

// The length of the run at the start of `text` of bytes a JSON string holds as they are, written
// and read alike: printable ASCII other than '"' and '\'. Thirty-two bytes are looked at a time
// where the processor has SSE2 (eight elsewhere), since long runs (a file's base64 in a part) are
// what the writer and the parser spend their time on.
inline std::size_t plain_run(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  // As signed bytes those past ASCII are negative, so one comparison finds them and the controls.
  const auto special = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
  };
  for (; i + 32 <= text.size(); i += 32) {
    const auto low = static_cast<unsigned>(special(text.data() + i));
    const auto high = static_cast<unsigned>(special(text.data() + i + 16));
    if ((low | high) != 0) return i + static_cast<std::size_t>(std::countr_zero(low | (high << 16)));
  }
  for (; i + 16 <= text.size(); i += 16) {
    const auto mask = static_cast<unsigned>(special(text.data() + i));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  // A byte of 0 in `v` sets its high bit here; a lane of no zero byte never does.
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t special = (word & kHighs) | ((word - kOnes * 0x20) & ~word & kHighs) |
                                  zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\'));
    if (special != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
  }
  return i;
}

}  // namespace qm::json
