#include "core/icons/app_icon_store.h"

#include <chrono>
#include <system_error>

#include "base/ascii.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/crypto/sha256.h"
#include "core/icons/app_icon_extractor.h"
#include "core/icons/image_mime.h"
#include "core/pictures/decode_picture_rgba.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLargestIcon = 256;

log::Logger& app_icons_log() { return log::get("quillmere_core::app_icons"); }

std::set<std::string, std::less<>> list_icon_files(const fs::path& folder) {
  std::set<std::string, std::less<>> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!utf8_error(name)) names.insert(std::move(name));
  }
  return names;
}

std::optional<TimeMs> file_written_at(const fs::path& file) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// A file written in place and cut short, or damaged, would show as a broken icon in every run:
// only a whole PNG of an icon's size counts.
bool is_icon_png(ByteView bytes) {
  auto picture = decode_picture_rgba(bytes);
  return picture && picture->width >= 1 && picture->width <= kLargestIcon && picture->height >= 1 &&
         picture->height <= kLargestIcon;
}

std::string png_data_url(ByteView png) { return image_data_url("image/png", png); }

}  // namespace

bool is_local_program_path(std::string_view path) {
  if (path.size() < 4 + 4) return false;  // "C:\" + a name + ".exe"
  const char drive = ascii_lower(path[0]);
  if (drive < 'a' || drive > 'z' || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  const std::string_view last = path.substr(path.find_last_of("\\/") + 1);
  return last.size() > 4 && ends_with_ascii_ci(last, ".exe");
}

struct AppIconStore::Work {
  std::string file_name;
  std::optional<std::string> program_path;
  bool file_known = false;
};

AppIconStore::AppIconStore(fs::path folder, std::shared_ptr<const AppIconExtractor> extractor)
    : folder_(std::move(folder)), extractor_(std::move(extractor)) {}

std::string AppIconStore::icon_file_name(std::string_view key) {
  const Sha256Digest digest = sha256(as_bytes(key));
  return to_hex(ByteView(digest.data(), digest.size()), 8) + ".png";
}

void AppIconStore::app_icon_for_process(std::string_view name, const std::optional<std::string>& program_path) {
  const std::string_view trimmed = trim_unicode(name);
  if (trimmed.empty()) return;
  std::string key = unicode_lower(trimmed);
  Work work{icon_file_name(key), std::nullopt, false};
  if (program_path && is_local_program_path(*program_path)) work.program_path = program_path;

  std::unique_lock lock(mutex_);
  in_flight_done_.wait(lock, [&] { return !in_flight_.contains(key); });
  if (entries_.contains(key)) return;
  if (!cached_files_) cached_files_ = list_icon_files(folder_);
  work.file_known = cached_files_->contains(work.file_name);
  if (!work.file_known && !work.program_path) return;
  in_flight_.insert(key);
  lock.unlock();

  bool wrote_file = false;
  std::optional<std::optional<std::string>> entry = load_or_extract(work, wrote_file);

  lock.lock();
  if (entry) entries_.emplace(key, std::move(*entry));
  if (wrote_file) cached_files_->insert(work.file_name);
  in_flight_.erase(key);
  lock.unlock();
  in_flight_done_.notify_all();
}

std::optional<std::optional<std::string>> AppIconStore::load_or_extract(const Work& work, bool& wrote_file) const {
  const fs::path file = folder_ / work.file_name;
  if (work.file_known) {
    bool program_newer = false;
    if (work.program_path) {
      const auto program = extractor_->program_written_at(*work.program_path);
      const auto icon = file_written_at(file);
      program_newer = program && icon && *program > *icon;
    }
    if (!program_newer) {
      auto bytes = read_file(file);
      if (bytes && is_icon_png(*bytes)) return png_data_url(*bytes);
      const std::string reason = bytes ? "not a PNG of 1 to 256 pixels a side" : bytes.error().message();
      app_icons_log().warn("cached icon {} is unreadable ({}); extracting again", work.file_name, reason);
      if (!work.program_path) return std::nullopt;
    }
  }

  std::optional<Bytes> png = extractor_->app_icon_png(*work.program_path);
  if (!png) return std::optional<std::string>();
  auto made = create_private_folder(folder_);
  auto written = made ? write_file_atomic(file, *png) : std::unexpected(made.error());
  if (written) wrote_file = true;
  else app_icons_log().warn("could not cache the icon {}: {}", work.file_name, written.error().message());
  return png_data_url(*png);
}

std::vector<std::pair<std::string, std::string>> AppIconStore::app_icons() const {
  std::vector<std::pair<std::string, std::string>> icons;
  std::lock_guard lock(mutex_);
  icons.reserve(entries_.size());
  for (const auto& [key, url] : entries_) {
    if (url) icons.emplace_back(key, *url);
  }
  return icons;
}

}  // namespace qm
