// Turns the front end's build output into a C++ source: each file compressed with Brotli, and a
// hash table over the keys, for the window shell to serve from memory.
//
//   embed_assets <build output folder> <generated source> [<dependency file>]
//
// A folder without a built page shell fails the build with the command that builds it. An HTML
// file with an inline script fails it too: the page policy would refuse that script at run time.
// The dependency file names every file and folder read, so that the build embeds again whenever
// the front end is rebuilt or removed.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "app/assets/asset_table.h"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string compressed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// True when a script element of the HTML text has no "src" attribute, or has content.
bool has_inline_script(const std::string& html) {
  const std::string text = lower(html);
  for (std::size_t at = text.find("<script"); at != std::string::npos; at = text.find("<script", at + 1)) {
    const std::size_t tag_end = text.find('>', at);
    if (tag_end == std::string::npos) return true;
    const std::string tag = text.substr(at, tag_end - at);
    const std::size_t close = text.find("</script", tag_end);
    const bool empty_body = close != std::string::npos &&
                            text.find_first_not_of(" \t\r\n", tag_end + 1) == close;
    if (tag.find(" src=") == std::string::npos || !empty_body) return true;
  }
  return false;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return {};
  out.resize(size);
  return out;
}

std::vector<File> collect(const fs::path& root, std::vector<fs::path>& read) {
  std::vector<File> files;
  read.push_back(root);
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    read.push_back(item.path());
    if (!item.is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(item.path(), root).generic_string();
    f.bytes = read_file(item.path());
    files.push_back(std::move(f));
  }
  std::ranges::sort(files, {}, &File::key);
  return files;
}

// A key as a C++ string literal; keys are paths, so only quotes and backslashes need escaping.
std::string literal(const std::string& key) {
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string source(const std::vector<File>& files) {
  std::ostringstream out;
  out << "// Generated from the front end's build output. Do not edit.\n"
         "#include \"app/assets/embedded_assets.h\"\n\nnamespace qm::app {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << "\nconst std::uint8_t kData" << i << "[] = {";
    for (std::size_t b = 0; b < files[i].compressed.size(); ++b)
      out << (b % 24 == 0 ? "\n" : "") << static_cast<unsigned>(static_cast<unsigned char>(files[i].compressed[b])) << ',';
    out << "\n};\n\n";
  }
  if (!files.empty()) {
    out << "const AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      out << "    {" << literal(files[i].key) << ", kData" << i << ", sizeof(kData" << i << "), " << files[i].bytes.size()
          << "},\n";
    out << "};\n\nconst std::uint16_t kSlots[] = {";
    std::vector<std::string_view> keys;
    for (const auto& f : files) keys.push_back(f.key);
    for (auto s : qm::app::make_asset_slots(keys)) out << s << ',';
    out << "};\n\n";
  }
  out << "}  // namespace\n\nconst AssetTable& embedded_assets() {\n";
  out << (files.empty() ? "  static const AssetTable table{};\n" : "  static const AssetTable table{kEntries, kSlots};\n");
  out << "  return table;\n}\n\n}  // namespace qm::app\n";
  return out.str();
}

// A path in a Makefile rule: spaces, hashes and dollars escaped.
std::string rule_path(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool write_dependencies(const fs::path& file, const fs::path& target, const std::vector<fs::path>& read) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << rule_path(target) << ':';
  for (const fs::path& path : read) out << " \\\n  " << rule_path(path);
  out << '\n';
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: embed_assets <build output folder> <generated source> [<dependency file>]\n");
    return 2;
  }
  const fs::path root = argv[1];
  if (!fs::is_regular_file(root / "index.html")) {
    std::fprintf(stderr,
                 "embed_assets: %s holds no built front end; build it first with\n"
                 "  (cd web && npm ci && npm run build)\n"
                 "or start the program with scripts/run, which does that when web/ changed\n",
                 root.c_str());
    return 1;
  }
  std::vector<fs::path> read;
  std::vector<File> files = collect(root, read);
  if (files.size() >= 0xffff) {
    std::fprintf(stderr, "embed_assets: too many files (%zu)\n", files.size());
    return 1;
  }
  for (auto& f : files) {
    if (f.key.ends_with(".html") && has_inline_script(f.bytes)) {
      std::fprintf(stderr, "embed_assets: %s has an inline script, which the page policy refuses\n", f.key.c_str());
      return 1;
    }
    f.compressed = compress(f.bytes);
    if (f.compressed.empty() && !f.bytes.empty()) {
      std::fprintf(stderr, "embed_assets: could not compress %s\n", f.key.c_str());
      return 1;
    }
  }
  if (argc == 4 && !write_dependencies(argv[3], argv[2], read)) {
    std::fprintf(stderr, "embed_assets: could not write %s\n", argv[3]);
    return 1;
  }
  const std::string text = source(files);
  if (fs::exists(argv[2]) && read_file(argv[2]) == text) return 0;
  const fs::path tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::fprintf(stderr, "embed_assets: could not write %s\n", tmp.c_str());
      return 1;
    }
  }
  fs::rename(tmp, argv[2]);
  return 0;
}
