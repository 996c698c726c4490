#include "core/updates/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/quoted_text.h"
#include "base/semantic_version.h"
#include "base/expected_macros.h"

namespace qm {

namespace {

constexpr std::string_view kAlgorithm = "Ed";
constexpr std::string_view kSignedPrefix{"quillmere update\0", 17};
// A key or signature file is two short lines; anything longer is refused before decoding.
constexpr std::size_t kMaxFileText = 4096;

struct TwoLines {
  std::string first;
  std::string second;
};

std::expected<TwoLines, std::string> read_two_lines(std::string_view base64_file, std::string_view what) {
  if (base64_file.size() > kMaxFileText) return std::unexpected(fmt::format("the {} is too long", what));
  const auto decoded = base64_decode(base64_file);
  if (!decoded) return std::unexpected(fmt::format("the {} is not Base64", what));
  std::string_view text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos || text.find('\n', newline + 1) != std::string_view::npos)
    return std::unexpected(fmt::format("the {} is not two lines", what));
  auto strip_cr = [](std::string_view line) { return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line; };
  return TwoLines{std::string(strip_cr(text.substr(0, newline))), std::string(strip_cr(text.substr(newline + 1)))};
}

// The second line: Base64 of "Ed", the key id and `size` more bytes.
std::expected<Bytes, std::string> read_keyed_line(std::string_view line, std::size_t size, std::string_view what) {
  const auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != kAlgorithm.size() + 8 + size)
    return std::unexpected(fmt::format("the {}'s second line is not a key line", what));
  if (std::memcmp(bytes->data(), kAlgorithm.data(), kAlgorithm.size()) != 0)
    return std::unexpected(fmt::format("the {} is not of the Ed25519 kind", what));
  return *bytes;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<UpdatePublicKey, std::string> read_update_public_key(std::string_view base64_file) {
  QM_ASSIGN_OR_RETURN(auto lines, read_two_lines(base64_file, "update key"));
  QM_ASSIGN_OR_RETURN(const auto bytes, read_keyed_line(lines.second, 32, "update key"));
  UpdatePublicKey key;
  std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes.begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<UpdateSignature, std::string> read_update_signature(std::string_view base64_file) {
  QM_ASSIGN_OR_RETURN(auto lines, read_two_lines(base64_file, "signature"));
  if (!lines.first.starts_with(kSignatureLinePrefix)) return std::unexpected("the signature names no version");
  UpdateSignature out;
  out.version = lines.first.substr(kSignatureLinePrefix.size());
  if (!parse_semantic_version(out.version))
    return std::unexpected(fmt::format("the signature's version {} is not a semantic version", quote(out.version, "\"", "\"")));
  QM_ASSIGN_OR_RETURN(const auto bytes, read_keyed_line(lines.second, 64, "signature"));
  std::copy_n(bytes.begin() + 2, 8, out.key_id.begin());
  std::copy_n(bytes.begin() + 10, 64, out.signature.begin());
  return out;
}

Bytes update_signed_message(std::string_view version, const Sha256Digest& package_digest) {
  // Sized once and filled in place: g++ 12 misreads a chain of inserts into an empty vector.
  Bytes message(kSignedPrefix.size() + version.size() + 1 + package_digest.size());
  std::uint8_t* at = message.data();
  std::memcpy(at, kSignedPrefix.data(), kSignedPrefix.size());
  at += kSignedPrefix.size();
  std::memcpy(at, version.data(), version.size());
  at += version.size();
  *at++ = 0;
  std::memcpy(at, package_digest.data(), package_digest.size());
  return message;
}

std::expected<void, std::string> verify_update_signature(const UpdatePublicKey& key, std::string_view base64_signature,
                                                         std::string_view version,
                                                         const Sha256Digest& package_digest) {
  QM_ASSIGN_OR_RETURN(const auto signature, read_update_signature(base64_signature), [](const std::string& error) {
    return fmt::format("the signature is unreadable: {}", error);
  });
  if (signature.key_id != key.key_id) return std::unexpected("the signature was made by another key");
  if (signature.version != version)
    return std::unexpected(fmt::format("the signature is for version {}, not {}", quote(signature.version, "", ""),
                                       quote(version, "", "")));
  if (!sodium_ready()) return std::unexpected("the signature check could not start");
  const Bytes message = update_signed_message(signature.version, package_digest);
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
    return std::unexpected("the signature does not match the package");
  return {};
}

}  // namespace qm
