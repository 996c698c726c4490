#include "platform/pinned_clipboard/pinned_clipboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "os/protect.h"
#include "platform/clipboard/decode_dib.h"
#include "platform/pinned_clipboard/pinned_metadata.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

log::Logger& pinned_log() { return log::get("quillmere_platform_windows::pinned_clipboard"); }

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::string_view, 4> kPictureFormats{"PNG", "Bitmap", "DeviceIndependentBitmapV5",
                                                          "DeviceIndependentBitmap"};

// A folder that is no link (a link is passed over, whatever it leads to).
bool is_real_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  return !ec && status.type() == fs::file_type::directory;
}

std::vector<fs::directory_entry> listing(const fs::path& folder, bool& listed) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  listed = !ec;
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(*it);
  }
  return out;
}

std::optional<UtcTime> utc_time_of(UtcInstant at) {
  using namespace std::chrono;
  // The range a time in nanoseconds can hold.
  constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (at.seconds > kMostSeconds || at.seconds < -kMostSeconds) return std::nullopt;
  return UtcTime(seconds(at.seconds) + nanoseconds(at.nanos));
}

std::optional<UtcTime> folder_time(const fs::path& folder) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(folder, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(written));
}

// One item's data, by format name, with each format's "dataType".
struct ItemData {
  std::map<std::string, Bytes> formats;
  std::map<std::string, std::string> data_types;
};

// A text format as the metadata describes it: UTF-16 up to the first zero unit without a type or
// with "String", else valid UTF-8 without its trailing NULs.
std::optional<std::string> read_pinned_text(const ItemData& item, const std::string& format) {
  auto data = item.formats.find(format);
  if (data == item.formats.end()) return std::nullopt;
  auto type = item.data_types.find(format);
  if (type == item.data_types.end() || type->second == "String") {
    const std::u16string units = utf16_from_le_bytes(data->second);
    return utf8_from_utf16(up_to_first_zero(units));
  }
  std::string text(data->second.begin(), data->second.end());
  if (utf8_error(text)) return std::nullopt;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<Bytes> picture_of(const ItemData& item) {
  for (std::string_view format : kPictureFormats) {
    auto data = item.formats.find(std::string(format));
    if (data == item.formats.end()) continue;
    const Bytes& bytes = data->second;
    if (bytes.size() > 7 && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) return bytes;
    ByteView dib(bytes);
    if (bytes.size() > 14 && bytes[0] == 'B' && bytes[1] == 'M') dib = dib.subspan(14);
    if (auto picture = decode_dib(dib)) return std::move(picture->png);
  }
  return std::nullopt;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::optional<HistoryEntry> build_entry(std::string id, const ItemData& item, UtcTime copied_at) {
  HistoryEntry entry;
  entry.id = std::move(id);
  entry.copied_at = copied_at;
  entry.text = read_pinned_text(item, "Text");
  if (!entry.text) entry.text = read_pinned_text(item, "UnicodeText");
  if (entry.text && !entry.text->empty()) {
    RichParts rich;
    if (auto html = read_pinned_text(item, "HTML Format"); html && !html->empty()) rich.html = text_bytes(*html);
    if (auto rtf = item.formats.find("Rich Text Format"); rtf != item.formats.end()) {
      auto type = item.data_types.find("Rich Text Format");
      Bytes bytes = rtf->second;
      if (type != item.data_types.end() && type->second == "String")
        bytes = text_bytes(*read_pinned_text(item, "Rich Text Format"));
      if (!bytes.empty()) rich.rtf = std::move(bytes);
    }
    if (!rich.empty()) entry.rich = std::move(rich);
    return entry;
  }
  entry.text.reset();
  entry.picture = picture_of(item);
  if (!entry.picture) return std::nullopt;
  return entry;
}

std::optional<Bytes> read_data_file(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMostPinnedDataBytes) return std::nullopt;
  auto bytes = read_file(path, Links::refuse);
  if (!bytes || bytes->size() > kMostPinnedDataBytes) return std::nullopt;
  return std::move(*bytes);
}

// The format name a data file's name gives: Base64 of a non-empty UTF-8 name.
std::optional<std::string> format_name_of(const std::string& file_name) {
  auto bytes = base64_decode(file_name);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::string name(bytes->begin(), bytes->end());
  if (utf8_error(name)) return std::nullopt;
  return name;
}

bool is_metadata_file(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "metadata.json";
}

ItemData read_item_data(const fs::path& item_folder, const std::string& item_name, const ItemMetadata& metadata,
                        os::Protect& protect, bool& listed) {
  ItemData item;
  for (const fs::directory_entry& entry : listing(item_folder, listed)) {
    std::error_code ec;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec || status.type() != fs::file_type::regular) continue;
    const std::string file_name = entry.path().filename().string();
    if (is_metadata_file(file_name)) continue;
    auto format = format_name_of(file_name);
    if (!format) {
      pinned_log().debug("pinned clipboard item {}: unknown file {}", item_name, file_name);
      continue;
    }
    auto described = metadata.format_metadata.find(*format);
    const bool protected_data =
        described == metadata.format_metadata.end() || described->second.is_encrypted.value_or(true);
    auto data = read_data_file(entry.path());
    if (!data) {
      pinned_log().debug("pinned clipboard item {}: {} unreadable", item_name, file_name);
      continue;
    }
    if (protected_data) {
      data = unprotect_pinned_data(protect, *data);
      if (!data) {
        pinned_log().debug("pinned clipboard item {}: {} could not be decrypted", item_name, file_name);
        continue;
      }
    }
    item.formats.insert_or_assign(*format, std::move(*data));
    if (described != metadata.format_metadata.end() && described->second.data_type)
      item.data_types.insert_or_assign(*format, *described->second.data_type);
  }
  return item;
}

}  // namespace

std::optional<Bytes> unprotect_pinned_data(os::Protect& protect, ByteView data) {
  if (data.empty()) return std::nullopt;
  auto plain = protect.ncrypt_unprotect_secret(data, os::kNcryptSilentFlag);
  if (!plain) return std::nullopt;
  if (plain->handle == 0) return std::nullopt;
  Bytes out(plain->bytes.begin(), plain->bytes.end());
  protect.local_free(*plain);
  return out;
}

std::vector<HistoryEntry> read_pinned_history_items(const fs::path& collection, os::Protect& protect) {
  const std::string collection_name = utf8_lossy(collection.filename().string());
  std::optional<CollectionMetadata> times;
  if (auto node = read_metadata_text(collection / "metadata.json")) times = read_collection_metadata(*node);
  if (!times) pinned_log().debug("pinned clipboard collection {} has no readable metadata", collection_name);
  std::vector<HistoryEntry> entries;
  bool listed = false;
  for (const fs::directory_entry& folder : listing(collection, listed)) {
    if (!is_real_folder(folder)) continue;
    const std::string name = utf8_lossy(folder.path().filename().string());
    std::optional<UtcTime> copied_at;
    if (times) {
      auto it = times->items.find(name);
      if (it != times->items.end() && it->second.timestamp) {
        if (auto at = parse_rfc3339_exact(*it->second.timestamp)) copied_at = utc_time_of(*at);
      }
    }
    if (!copied_at) copied_at = folder_time(folder.path());
    ItemMetadata metadata;
    if (auto node = read_metadata_text(folder.path() / "metadata.json"))
      metadata = read_item_metadata(*node).value_or(ItemMetadata{});
    bool item_listed = false;
    ItemData data = read_item_data(folder.path(), name, metadata, protect, item_listed);
    std::optional<HistoryEntry> entry;
    if (item_listed) entry = build_entry(name, data, copied_at.value_or(UtcTime{}));
    if (!entry) {
      pinned_log().debug("pinned clipboard item {} has nothing Quillmere keeps", name);
      continue;
    }
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<HistoryEntry> pinned_history_entries(const fs::path& pinned_root, os::Protect& protect) {
  std::vector<HistoryEntry> entries;
  bool listed = false;
  for (const fs::directory_entry& collection : listing(pinned_root, listed)) {
    if (!is_real_folder(collection)) continue;
    auto items = read_pinned_history_items(collection.path(), protect);
    std::move(items.begin(), items.end(), std::back_inserter(entries));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.copied_at > b.copied_at; });
  return entries;
}

std::vector<HistoryEntry> windows_history_pinned(os::Protect& protect) {
  const char* local = std::getenv("LOCALAPPDATA");
  if (!local || !*local) return {};
  return pinned_history_entries(fs::path(local) / "Microsoft" / "Windows" / "Clipboard" / "Pinned", protect);
}

}  // namespace qm::platform
