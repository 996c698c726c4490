#include "base/base64.h"

#include <array>

#include <openssl/evp.h>

namespace qm {
namespace {

constexpr std::int8_t kNotBase64 = -1;

constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

int value_of(char c) { return kValues[static_cast<unsigned char>(c)]; }

}  // namespace

std::string base64_encode(ByteView bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');  // EVP_EncodeBlock adds a NUL
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  // Written through plain pointers into storage sized once: parts of 256 KiB come by the thousand,
  // and a checked build pays for every call per byte.
  Bytes out(text.size() / 4 * 3 - padding);
  std::uint8_t* to = out.data();
  const char* from = text.data();
  const char* const end = from + text.size();
  for (; from != end; from += 4) {
    const bool last = from + 4 == end;
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = k < digits ? value_of(from[k]) : 0;
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    *to++ = static_cast<std::uint8_t>(group >> 16);
    if (digits > 2) *to++ = static_cast<std::uint8_t>(group >> 8);
    if (digits > 3) *to++ = static_cast<std::uint8_t>(group);
  }
  return out;
}

std::optional<Bytes> base64_decode_canonical(std::string_view text) {
  auto bytes = base64_decode(text);
  if (!bytes || text.empty() || text.back() != '=') return bytes;
  // One "=" leaves 2 bits of the last digit unused, two leave 4.
  const bool two = text[text.size() - 2] == '=';
  const int last_digit = value_of(text[text.size() - (two ? 3 : 2)]);
  if ((last_digit & (two ? 0x0f : 0x03)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace qm
