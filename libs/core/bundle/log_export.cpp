#include "core/bundle/log_export.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include <zlib.h>

namespace qm {

namespace {

constexpr std::string_view kCurrentLog = "quillmere.log";
constexpr std::size_t kStampedNameLength = 33;
// A local header (30) and a central record (46) per file, the end record (22) once.
constexpr std::size_t kEntryOverhead = 76;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kRecordStartLength = 13;  // "[", a ten-character date, "][".

bool is_date_char(std::uint8_t c) { return (c >= '0' && c <= '9') || c == '-'; }

bool is_record_start(ByteView rest) {
  if (rest.size() < kRecordStartLength) return false;
  if (rest[0] != '[' || rest[11] != ']' || rest[12] != '[') return false;
  return std::all_of(rest.begin() + 1, rest.begin() + 11, is_date_char);
}

std::optional<Bytes> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

// The name order of the archive's selection: the current log first, the others by name in
// descending byte order, a name before its own prefixes.
bool comes_first(const LogFileEntry& a, const LogFileEntry& b) {
  const bool a_current = a.name == kCurrentLog;
  const bool b_current = b.name == kCurrentLog;
  if (a_current != b_current) return a_current;
  return a.name > b.name;
}

void put_u16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put_u32(Bytes& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

void put_text(Bytes& out, std::string_view text) {
  const ByteView bytes = as_bytes(text);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint32_t crc_of(ByteView content) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  constexpr std::size_t kStep = 1u << 30;
  for (std::size_t at = 0; at < content.size(); at += kStep) {
    const std::size_t n = std::min(kStep, content.size() - at);
    crc = crc32(crc, content.data() + at, static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

bool is_log_file_name(std::string_view name) {
  if (name.size() <= 12 || !name.starts_with("quillmere") || !name.ends_with(".log")) return false;
  if (name == kCurrentLog) return true;
  if (name.size() != kStampedNameLength || name[9] != '_') return false;
  const std::string_view stamp = name.substr(10, 19);
  return std::all_of(stamp.begin(), stamp.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

LogFolderWalk::LogFolderWalk(const std::filesystem::path& folder) {
  std::error_code error;
  at_ = std::filesystem::directory_iterator(folder, error);
  if (error) at_ = {};
}

std::optional<LogFileEntry> LogFolderWalk::next() {
  for (; at_ != std::filesystem::directory_iterator(); ) {
    const std::filesystem::path path = at_->path();
    std::error_code error;
    const bool file = at_->is_regular_file(error);
    at_.increment(error);
    if (error) at_ = {};
    const std::string name = path.filename().string();
    if (!file || !is_log_file_name(name)) continue;
    std::optional<Bytes> content = read_whole(path);
    if (!content) continue;
    // A last line still being written is left out.
    const auto last_feed = std::find(content->rbegin(), content->rend(), '\n');
    if (last_feed == content->rend()) continue;
    content->erase(last_feed.base(), content->end());
    return LogFileEntry{name, std::move(*content)};
  }
  return std::nullopt;
}

LogFolderWalk log_folder_walk(const std::filesystem::path& folder) { return LogFolderWalk(folder); }

std::vector<LogFileEntry> select_log_entries(std::vector<LogFileEntry> entries) {
  std::sort(entries.begin(), entries.end(), comes_first);
  std::size_t budget = kLogArchiveLimit - kEndRecordSize;
  std::vector<LogFileEntry> kept;
  for (LogFileEntry& entry : entries) {
    const std::size_t overhead = 2 * entry.name.size() + kEntryOverhead;
    const std::size_t cost = entry.content.size() + overhead;
    if (cost <= budget) {
      budget -= cost;
      kept.push_back(std::move(entry));
      continue;
    }
    const std::size_t content_budget = budget > overhead ? budget - overhead : 0;
    if (content_budget > 0) {
      const ByteView content = entry.content;
      for (std::size_t p = content.size() - content_budget; p < content.size(); ++p) {
        if (p != 0 && content[p - 1] != '\n') continue;
        if (!is_record_start(content.subspan(p))) continue;
        entry.content.erase(entry.content.begin(), entry.content.begin() + static_cast<std::ptrdiff_t>(p));
        kept.push_back(std::move(entry));
        break;
      }
    }
    break;
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

Bytes log_zip_archive(std::span<const LogFileEntry> entries) {
  Bytes out;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> crcs;
  for (const LogFileEntry& entry : entries) {
    const auto size = static_cast<std::uint32_t>(entry.content.size());
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    crcs.push_back(crc_of(entry.content));
    put_u32(out, 0x04034B50);
    put_u16(out, 20);  // version needed
    put_u16(out, 0);   // flags
    put_u16(out, 0);   // stored
    put_u16(out, 0);   // time
    put_u16(out, 0);   // date
    put_u32(out, crcs.back());
    put_u32(out, size);
    put_u32(out, size);
    put_u16(out, static_cast<std::uint32_t>(entry.name.size()));
    put_u16(out, 0);  // extra
    put_text(out, entry.name);
    out.insert(out.end(), entry.content.begin(), entry.content.end());
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LogFileEntry& entry = entries[i];
    const auto size = static_cast<std::uint32_t>(entry.content.size());
    put_u32(out, 0x02014B50);
    put_u16(out, 20);  // made by
    put_u16(out, 20);  // needed
    put_u16(out, 0);   // flags
    put_u16(out, 0);   // stored
    put_u16(out, 0);   // time
    put_u16(out, 0);   // date
    put_u32(out, crcs[i]);
    put_u32(out, size);
    put_u32(out, size);
    put_u16(out, static_cast<std::uint32_t>(entry.name.size()));
    put_u16(out, 0);  // extra
    put_u16(out, 0);  // comment
    put_u16(out, 0);  // disk
    put_u16(out, 0);  // internal attributes
    put_u32(out, 0);  // external attributes
    put_u32(out, offsets[i]);
    put_text(out, entry.name);
  }
  const auto directory_size = static_cast<std::uint32_t>(out.size() - directory_at);
  put_u32(out, 0x06054B50);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, static_cast<std::uint32_t>(entries.size()));
  put_u16(out, static_cast<std::uint32_t>(entries.size()));
  put_u32(out, directory_size);
  put_u32(out, directory_at);
  put_u16(out, 0);
  return out;
}

}  // namespace qm
