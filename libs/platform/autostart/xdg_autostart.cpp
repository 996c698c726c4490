#include "platform/autostart/xdg_autostart.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/home_dir.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

// The program path as one quoted argument of the entry's Exec key: inside the quotes '"', '`',
// '$' and '\' take a backslash, '%' is doubled, and then every backslash is doubled again
// because the key's value is itself an escaped string.
std::string exec_argument(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<XdgAutostart> XdgAutostart::for_user() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME");
      config && *config && std::filesystem::path(config).is_absolute())
    return XdgAutostart(std::filesystem::path(config) / "autostart");
  auto home = home_dir();
  if (!home) return std::nullopt;
  return XdgAutostart(*home / ".config" / "autostart");
}

std::optional<std::string> xdg_autostart_entry(std::string_view program) {
  if (program.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return std::nullopt;
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillmere\n"
      "Comment=Clipboard history\n"
      "Exec={} --minimized\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      exec_argument(program));
}

std::expected<void, PlatformError> XdgAutostart::write(std::string_view program) const {
  const std::optional<std::string> entry = xdg_autostart_entry(program);
  if (!entry)
    return std::unexpected(PlatformError::other("the program's path holds a line break; no autostart entry is written"));
  std::error_code made;
  std::filesystem::create_directories(folder_, made);
  if (made) return std::unexpected(platform_error_from_io(made));
  if (auto written = write_file_atomic(file(), *entry); !written)
    return std::unexpected(platform_error_from_io(written.error()));
  return {};
}

std::expected<void, PlatformError> XdgAutostart::remove() const {
  std::error_code removed;
  std::filesystem::remove(file(), removed);
  if (removed) return std::unexpected(platform_error_from_io(removed));
  return {};
}

}  // namespace qm::platform
