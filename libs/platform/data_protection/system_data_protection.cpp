#include "platform/data_protection/system_data_protection.h"

#include <cstdint>
#include <string_view>

#include <openssl/crypto.h>

#include "base/expected_macros.h"
#include "os/protect.h"

namespace qm::platform {

namespace {

constexpr std::string_view kEntropy = "Quillmere.v1";
constexpr std::uint64_t kMaxPayload = 0xFFFFFFFFull;

// The caller's copy of the system's output; then the system's block is wiped and released.
Bytes take_system_buffer(os::Protect& system, os::SystemBuffer buffer) {
  Bytes out(buffer.bytes.begin(), buffer.bytes.end());
  if (buffer.handle == 0) return out;
  OPENSSL_cleanse(buffer.bytes.data(), buffer.bytes.size());
  system.local_free(buffer);
  return out;
}

template <typename Call>
std::expected<Bytes, PlatformError> run(os::Protect& system, ByteView input, const char* call_name, Call call) {
  if (input.size() > kMaxPayload) return std::unexpected(PlatformError::other("DPAPI payload exceeds 4 GiB"));
  QM_ASSIGN_OR_RETURN(const os::SystemBuffer out, call(input, as_bytes(kEntropy), os::kCryptProtectUiForbidden),
                      [call_name](std::uint32_t error) {
                        return PlatformError::win32(call_name, hresult_from_last_error(static_cast<std::int32_t>(error)));
                      });
  return take_system_buffer(system, out);
}

}  // namespace

std::expected<Bytes, PlatformError> SystemDataProtection::dpapi_protect(ByteView data) const {
  return run(system_, data, "CryptProtectData",
             [this](ByteView d, ByteView e, std::uint32_t f) { return system_.crypt_protect_data(d, e, f); });
}

std::expected<Bytes, PlatformError> SystemDataProtection::dpapi_unprotect(ByteView blob) const {
  return run(system_, blob, "CryptUnprotectData",
             [this](ByteView b, ByteView e, std::uint32_t f) { return system_.crypt_unprotect_data(b, e, f); });
}

}  // namespace qm::platform
