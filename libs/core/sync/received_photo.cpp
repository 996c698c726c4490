#include "core/sync/received_photo.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "base/log.h"
#include "core/placeholders/local_moment.h"
#include "core/sync/received_names.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

log::Logger& received_log() { return log::get("quillmere_core::sync_received"); }

constexpr std::string_view kZoneMark = "[ZoneTransfer]\r\nZoneId=3\r\n";

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

std::expected<void, std::error_code> write_all(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// "2024-05-01 14-30" in local time.
std::string minute_text(TimeMs now) {
  const LocalMoment local = local_moment(now);
  return fmt::format("{:04}-{:02}-{:02} {:02}-{:02}", local.date.year, local.date.month, local.date.day,
                     local.seconds_of_day / 3600, local.seconds_of_day / 60 % 60);
}

std::uint32_t big_endian16(ByteView bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 8 | bytes[at + 1];
}

}  // namespace

std::expected<fs::path, std::error_code> save_photo(const fs::path& folder, std::optional<ByteView> jpeg, ByteView png,
                                                    bool english, TimeMs now) {
  const std::string name =
      fmt::format("{} {}.{}", english ? "Photo" : "Foto", minute_text(now), jpeg ? "jpg" : "png");
  auto created = create_collision_free_file(folder, name);
  if (!created) return std::unexpected(created.error());
  auto written = write_all(created->fd, jpeg ? *jpeg : png);
  const bool closed = ::close(created->fd) == 0;
  if (!written || !closed) {
    const std::error_code error = written ? last_error() : written.error();
    std::error_code ignored;
    fs::remove(created->path, ignored);
    return std::unexpected(error);
  }
  return created->path;
}

void mark_zone_identifier(const fs::path& path) {
  if (::setxattr(path.c_str(), "user.Zone.Identifier", kZoneMark.data(), kZoneMark.size(), 0) == 0) return;
  const int error = errno;
  const std::string text = std::system_category().message(error);
  if (error == ENOTSUP) {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
  }
  received_log().debug("sync: a received file could not be marked: {}", text);
}

std::optional<PictureSize> jpeg_dimensions(ByteView bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    at += 2;
    // Fill bytes, and the markers that stand alone.
    if (marker == 0xFF) {
      --at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // The image data or its end before any frame header: no size to be had.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::uint32_t length = big_endian16(bytes, at);
    if (length < 2 || at + length > bytes.size()) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7) return std::nullopt;
      const std::uint32_t height = big_endian16(bytes, at + 3);
      const std::uint32_t width = big_endian16(bytes, at + 5);
      if (width == 0 || height == 0) return std::nullopt;
      return PictureSize{width, height};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace qm
