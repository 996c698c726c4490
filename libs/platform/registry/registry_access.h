#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"

namespace qm::os {
class Registry;
}

namespace qm::platform {

// The two roots the program reads; it writes and deletes under the current user only.
enum class RegistryRoot { kCurrentUser, kLocalMachine };

// Type restrictions of the reads (the system's RRF_RT_* flags) and value types of the writes.
inline constexpr std::uint32_t kRestrictSz = 0x2;
inline constexpr std::uint32_t kRestrictBinary = 0x8;
inline constexpr std::uint32_t kRestrictDword = 0x10;
inline constexpr std::uint32_t kRestrictMultiSz = 0x20;
inline constexpr std::uint32_t kRestrictAny = 0xFFFF;
inline constexpr std::uint32_t kTypeSz = 1;
inline constexpr std::uint32_t kTypeBinary = 3;
inline constexpr std::uint32_t kTypeDword = 4;

// Reads never fail: a missing key or value, another type than the restriction allows, a denied
// key or a value without data all read as nothing. `view_64` reads a machine value from the
// 64-bit view.
std::optional<Bytes> reg_get_value(os::Registry& registry, RegistryRoot root, std::string_view key_path,
                                   std::string_view value_name, std::uint32_t restriction, bool view_64);
// A REG_SZ value as text, up to its first NUL; an empty text value reads as the empty text.
std::optional<std::string> reg_get_string(os::Registry& registry, RegistryRoot root, std::string_view key_path,
                                          std::string_view value_name, bool view_64);

// Writes a value under the current user, making the key when missing. Errors name the call
// that failed ("RegCreateKeyExW", "RegSetValueExW") with the raw status.
std::expected<void, PlatformError> reg_set_value(os::Registry& registry, std::string_view key_path,
                                                 std::string_view value_name, std::uint32_t type, ByteView data);
// A value or key that is already gone is no error ("RegOpenKeyExW", "RegDeleteValueW" otherwise).
std::expected<void, PlatformError> reg_delete_value(os::Registry& registry, std::string_view key_path,
                                                    std::string_view value_name);

// A text as REG_SZ data: UTF-16LE and one NUL unit.
Bytes reg_sz_data(std::string_view text);

// The browsers' name of the program's native-messaging host.
inline constexpr std::string_view kNativeHostName = "app.quillmere.browser";
// The browsers whose native-messaging registration the program makes, in this order: each key
// under the current user, a backslash and the host's name.
inline constexpr std::array<std::string_view, 5> kNativeHostBases = {
    "Software\\Google\\Chrome\\NativeMessagingHosts",
    "Software\\Microsoft\\Edge\\NativeMessagingHosts",
    "Software\\Chromium\\NativeMessagingHosts",
    "Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts",
    "Software\\Vivaldi\\NativeMessagingHosts",
};

// The browsers' native-messaging registration of the host program: the manifest in the data
// folder that each browser's key points at, and what the manifest says.
struct NativeHost {
  std::filesystem::path manifest_path;
  std::filesystem::path host_path;
  std::vector<std::string> allowed_origins;
  std::string name;  // kNativeHostName
  // Copies of the manifest where a Linux desktop's Chromium browsers look for it, written and
  // removed with the keys; none on the simulated desktop.
  std::vector<std::filesystem::path> browser_manifests;
};

// Deletes the host's key of each supported browser, then its manifest files. Every browser is
// tried; the first failing key deletion is the error ("RegDeleteKeyW"), else the first failure to
// remove a manifest; keys or files already gone are fine.
std::expected<void, PlatformError> unregister_native_host(os::Registry& registry, const NativeHost& host);

// An I/O error as a platform error: its text, then "(os error N)".
PlatformError platform_error_from_io(const std::error_code& error);

}  // namespace qm::platform
