#include "platform/system_data_protection.h"

#include <cstdint>
#include <string_view>

#include "os/protect.h"

namespace qm::platform {

namespace {

constexpr std::string_view kEntropy = "Quillmere.v1";
constexpr std::uint64_t kMaxPayload = 0xFFFFFFFFull;

template <typename Call>
std::expected<Bytes, PlatformError> run(ByteView input, const char* call_name, Call call) {
  if (input.size() > kMaxPayload) return std::unexpected(PlatformError::other("DPAPI payload exceeds 4 GiB"));
  auto out = call(input, as_bytes(kEntropy), os::kCryptProtectUiForbidden);
  if (!out) return std::unexpected(PlatformError::win32(call_name, hresult_from_last_error(static_cast<std::int32_t>(out.error()))));
  return std::move(*out);
}

}  // namespace

std::expected<Bytes, PlatformError> SystemDataProtection::dpapi_protect(ByteView data) const {
  return run(data, "CryptProtectData", [this](ByteView d, ByteView e, std::uint32_t f) { return system_.crypt_protect_data(d, e, f); });
}

std::expected<Bytes, PlatformError> SystemDataProtection::dpapi_unprotect(ByteView blob) const {
  return run(blob, "CryptUnprotectData", [this](ByteView b, ByteView e, std::uint32_t f) { return system_.crypt_unprotect_data(b, e, f); });
}

}  // namespace qm::platform
