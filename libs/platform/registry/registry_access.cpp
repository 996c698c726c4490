#include "platform/registry/registry_access.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/utf16.h"
#include "os/registry.h"
#include "os/system_errors.h"

namespace qm::platform {

namespace {

os::Hkey hkey(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? os::kHkeyLocalMachine : os::kHkeyCurrentUser;
}

PlatformError status_error(std::string_view call, std::uint32_t status) {
  return PlatformError::win32(std::string(call), static_cast<std::int32_t>(status));
}

}  // namespace

std::optional<Bytes> reg_get_value(os::Registry& registry, RegistryRoot root, std::string_view key_path,
                                   std::string_view value_name, std::uint32_t restriction, bool view_64) {
  const std::uint32_t flags = restriction | (static_cast<std::uint32_t>(view_64) << 16);
  std::uint32_t size = 0;
  if (registry.reg_get_value(hkey(root), key_path, value_name, flags, nullptr, nullptr, &size) != 0 || size == 0)
    return std::nullopt;
  Bytes buffer(size, 0);
  std::uint32_t second = size;
  // The value may have grown in between: then the second call fails and there is no answer.
  if (registry.reg_get_value(hkey(root), key_path, value_name, flags, nullptr, buffer.data(), &second) != 0)
    return std::nullopt;
  buffer.resize(std::min(size, second));
  return buffer;
}

std::optional<std::string> reg_get_string(os::Registry& registry, RegistryRoot root, std::string_view key_path,
                                          std::string_view value_name, bool view_64) {
  auto bytes = reg_get_value(registry, root, key_path, value_name, kRestrictSz, view_64);
  if (!bytes) return std::nullopt;
  return utf8_from_utf16(up_to_first_zero(utf16_from_le_bytes(*bytes)));
}

std::expected<void, PlatformError> reg_set_value(os::Registry& registry, std::string_view key_path,
                                                 std::string_view value_name, std::uint32_t type, ByteView data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(status_error("RegSetValueExW", os::kErrorInvalidParameter));
  QM_ASSIGN_OR_RETURN(const os::Hkey key, registry.reg_create_key_ex(os::kHkeyCurrentUser, key_path, 0, os::kKeySetValue),
                      [](std::uint32_t status) { return status_error("RegCreateKeyExW", status); });
  const std::uint32_t status = registry.reg_set_value_ex(key, value_name, type, data);
  registry.reg_close_key(key);
  if (status != 0) return std::unexpected(status_error("RegSetValueExW", status));
  return {};
}

std::expected<void, PlatformError> reg_delete_value(os::Registry& registry, std::string_view key_path,
                                                    std::string_view value_name) {
  auto key = registry.reg_open_key_ex(os::kHkeyCurrentUser, key_path, 0, os::kKeySetValue);
  if (!key) {
    if (key.error() == os::kErrorFileNotFound) return {};
    return std::unexpected(status_error("RegOpenKeyExW", key.error()));
  }
  const std::uint32_t status = registry.reg_delete_value(*key, value_name);
  registry.reg_close_key(*key);
  if (status != 0 && status != os::kErrorFileNotFound) return std::unexpected(status_error("RegDeleteValueW", status));
  return {};
}

Bytes reg_sz_data(std::string_view text) {
  Bytes out = utf16le_bytes(utf16_from_utf8(text));
  out.insert(out.end(), {0, 0});
  return out;
}

std::expected<void, PlatformError> unregister_native_host(os::Registry& registry, const NativeHost& host) {
  std::optional<std::uint32_t> first_failure;
  for (std::string_view base : kNativeHostBases) {
    const std::string path = fmt::format("{}\\{}", base, host.name);
    const std::uint32_t status = registry.reg_delete_key(os::kHkeyCurrentUser, path);
    if (status != 0 && status != os::kErrorFileNotFound && !first_failure) first_failure = status;
  }
  std::error_code first_removal;
  auto remove = [&first_removal](const std::filesystem::path& file) {
    std::error_code removed;
    std::filesystem::remove(file, removed);
    if (removed && !first_removal) first_removal = removed;
  };
  remove(host.manifest_path);
  for (const auto& copy : host.browser_manifests) remove(copy);
  if (first_failure) return std::unexpected(status_error("RegDeleteKeyW", *first_failure));
  if (first_removal) return std::unexpected(platform_error_from_io(first_removal));
  return {};
}

PlatformError platform_error_from_io(const std::error_code& error) {
  return PlatformError::other(fmt::format("{} (os error {})", error.message(), error.value()));
}

}  // namespace qm::platform
