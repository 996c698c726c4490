#include "core/transforms/text/path_swap.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string replaced(std::string_view text, char from, char to) {
  std::string out(text);
  std::ranges::replace(out, from, to);
  return out;
}

std::string to_unix(std::string_view path) {
  if (path.starts_with("\\\\")) return "//" + replaced(path.substr(2), '\\', '/');
  if (path.size() >= 2 && ascii_letter(path[0]) && path[1] == ':') {
    std::string rest = replaced(path.substr(2), '\\', '/');
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    return std::string("/") + ascii_lower(path[0]) + rest;
  }
  return replaced(path, '\\', '/');
}

// The length of a Unix-style drive prefix ("/c" or "/mnt/c", then the end or "/"), 0 when
// there is none.
std::size_t drive_prefix(std::string_view path) {
  for (std::string_view lead : {"/mnt/", "/"}) {
    if (!path.starts_with(lead) || path.size() <= lead.size() || !ascii_letter(path[lead.size()])) continue;
    std::size_t end = lead.size() + 1;
    if (end == path.size() || path[end] == '/') return end;
  }
  return 0;
}

std::string to_windows(std::string_view path) {
  std::size_t prefix = drive_prefix(path);
  if (prefix == 0) return replaced(path, '/', '\\');
  char drive = path[prefix - 1];
  std::string rest = replaced(path.substr(prefix), '/', '\\');
  if (rest.empty()) rest = "\\";
  return std::string(1, static_cast<char>(drive >= 'a' ? drive - 'a' + 'A' : drive)) + ":" + rest;
}

}  // namespace

std::string path_swap_text(std::string_view text) {
  std::string_view path = trim_unicode(text);
  if (path.empty() || starts_with_ascii_ci(path, "file:")) return std::string(text);
  if (path.find('\\') != std::string_view::npos) return to_unix(path);
  return to_windows(path);
}

}  // namespace qm
