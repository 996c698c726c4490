#include "core/sync/received_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Numbered names tried before creating gives up.
constexpr int kLastNumber = 100'000;

// Unicode's format characters (general category Cf) that the name drops; U+200C and U+200D
// stay, since scripts need them.
constexpr std::array<std::pair<char32_t, char32_t>, 22> kFormatCharacters = {{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200B},   {0x200E, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

bool dropped(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (std::u32string_view(U"\"*:<>?|").find(cp) != std::u32string_view::npos) return true;
  for (const auto& [first, last] : kFormatCharacters)
    if (cp >= first && cp <= last) return true;
  return false;
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool reserved_stem(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) c = upper_ascii(c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// Stem and extension at the last "."; none for ".hidden", "README" and "..".
std::pair<std::string_view, std::optional<std::string_view>> split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The name with its stem cut so that the whole fits kMaxFileNameBytes; an extension too long to
// leave room for a stem is cut with it.
std::string fit_name(std::string_view stem, std::optional<std::string_view> extension, std::string_view suffix) {
  const std::size_t tail = suffix.size() + (extension ? extension->size() + 1 : 0);
  if (stem.size() + tail <= kMaxFileNameBytes) {
    return extension ? fmt::format("{}{}.{}", stem, suffix, *extension) : fmt::format("{}{}", stem, suffix);
  }
  if (tail + 1 > kMaxFileNameBytes) {
    const std::string whole = extension ? fmt::format("{}.{}", stem, *extension) : std::string(stem);
    return std::string(utf8_prefix(whole, kMaxFileNameBytes - suffix.size())) + std::string(suffix);
  }
  const std::string_view cut = utf8_prefix(stem, kMaxFileNameBytes - tail);
  return extension ? fmt::format("{}{}.{}", cut, suffix, *extension) : fmt::format("{}{}", cut, suffix);
}

// The name tried at `number`: 1 is the name itself, then "stem (n).ext".
std::string candidate(std::string_view name, int number) {
  if (number == 1) return std::string(name);
  const auto [stem, extension] = split_extension(name);
  return fit_name(stem, extension, fmt::format(" ({})", number));
}

bool exists_for_metadata(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::exists(status);
}

}  // namespace

std::string safe_file_name(std::string_view announced, bool english) {
  const std::size_t slash = announced.find_last_of("\\/");
  const std::string_view last = slash == std::string_view::npos ? announced : announced.substr(slash + 1);
  // Leading white space goes (any Unicode white space), then trailing dots and spaces only.
  std::string name;
  for (const char32_t cp : code_points(last)) {
    if (dropped(cp) || (name.empty() && is_white_space(cp))) continue;
    append_utf8(name, cp);
  }
  const auto drop_trailing = [&name] {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  };
  drop_trailing();
  if (name.empty()) return english ? "File" : "Datei";
  if (reserved_stem(name)) name = "_" + name;
  if (name.size() > kMaxFileNameBytes) {
    const auto [stem, extension] = split_extension(name);
    name = fit_name(stem, extension, "");
    drop_trailing();  // the cut may end at one
  }
  return name;
}

fs::path collision_free_path(const fs::path& folder, std::string_view name) {
  for (int number = 1;; ++number) {
    const fs::path path = folder / candidate(name, number);
    if (!exists_for_metadata(path) || number == kLastNumber) return path;
  }
}

std::expected<CreatedFile, std::error_code> create_collision_free_file(const fs::path& folder, std::string_view name) {
  for (int number = 1; number <= kLastNumber; ++number) {
    const fs::path path = folder / candidate(name, number);
    // O_EXCL: never a file that exists, nor one a link points at.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return CreatedFile{path, fd};
    if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::system_category()));
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace qm
