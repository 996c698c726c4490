#include "core/sync/finish_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/log.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/decode_jpeg_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/exif_orientation.h"
#include "core/pictures/png_dimensions.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/find_by_hash.h"
#include "core/store/clips/touch_clip.h"
#include "core/store/db/clip_content_text.h"
#include "core/store/db/clip_database.h"
#include "core/sync/received_names.h"
#include "core/sync/received_photo.h"
#include "sync_protocol/parts/item_parts.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

log::Logger& finish_log() { return log::get("quillmere_core::sync_relay"); }
log::Logger& placed_log() { return log::get("quillmere_core::sync_received"); }

std::error_code errno_code() { return std::error_code(errno, std::system_category()); }

bool over_pixel_limit(std::uint64_t width, std::uint64_t height) {
  return width * height > kMaxReceivedPicturePixels;
}

// A folder the user chose, to be written into: made when missing, but never through a symbolic
// link in its place, which would put the files somewhere the user did not choose.
std::expected<void, std::error_code> prepare_user_folder(const fs::path& folder) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error))) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error);
  return {};
}

// Copies `source` into a new file of that name (or a numbered variant) in `folder`, created
// exclusively so nothing already there is followed or overwritten; a failed copy is removed.
std::expected<fs::path, std::error_code> copy_into_folder(const fs::path& source, const fs::path& folder,
                                                          std::string_view name) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return std::unexpected(errno_code());
  auto created = create_collision_free_file(folder, name);
  if (!created) {
    ::close(in);
    return std::unexpected(created.error());
  }
  std::error_code error;
  std::vector<char> buffer(65536);
  while (!error) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno_code();
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(created->fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) error = errno_code();
      else done += w;
    }
  }
  ::close(in);
  if (::close(created->fd) != 0 && !error) error = errno_code();
  if (error) {
    std::error_code ignored;
    fs::remove(created->path, ignored);
    return std::unexpected(error);
  }
  return created->path;
}

// Moves a ".part-" file to its place: a rename, or when that fails a copy and the removal of the
// original.
std::expected<void, std::error_code> move_file(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return {};
  if (!fs::is_regular_file(fs::symlink_status(from, error))) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
  }
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) {
    std::error_code ignored;
    fs::remove(to, ignored);
    return std::unexpected(error);
  }
  fs::remove(from, error);
  return {};
}

std::string sync_source(std::string_view device_id) { return "sync:" + std::string(device_id); }

std::optional<std::string> source_name(std::string_view device_name) {
  if (device_name.empty()) return std::nullopt;
  return std::string(device_name);
}

// The refusal of a transfer whose clip could not be made: its files go, and the device learns it.
RelayOutcome refuse_transfer(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol,
                             IncomingTransfer& transfer, sync::RefuseReason reason) {
  discard_incoming_files(transfer);
  return refuse_clip(relay, device_id, protocol, transfer.key, reason);
}

RelayOutcome store_failed(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol,
                          IncomingTransfer& transfer, const StoreError& error) {
  finish_log().warn("sync: a clip from a phone could not be stored: {}", error.text());
  return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::Failed);
}

// The end every stored transfer shares: the clip remembered as this device's key, its pending
// queue key taken, and "ack" to every protocol.
RelayOutcome stored(SyncRelay& relay, std::string_view device_id, const std::string& key, const Id& clip_id,
                    ClipboardItem item) {
  {
    std::lock_guard lock(relay.sent_as_lock);
    relay.sent_as.put(clip_id, std::string(device_id), key);
  }
  RelayOutcome outcome;
  outcome.replies.push_back(sync::Ack{key});
  outcome.clipboard_item = std::move(item);
  outcome.clips_changed = true;
  if (take_queue_key(relay, device_id, key)) outcome.queue_clip = clip_id;
  return outcome;
}

struct ReceivedPicture {
  Bytes png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The PNG of a JPEG turned upright, or the reason it is refused. The pixels are decoded only
// once the header has named a size within the limits.
std::expected<ReceivedPicture, sync::RefuseReason> png_of_jpeg(ByteView jpeg) {
  const auto size = jpeg_dimensions(jpeg);
  if (!size) return std::unexpected(sync::RefuseReason::Failed);
  if (over_pixel_limit(size->width, size->height)) return std::unexpected(sync::RefuseReason::TooLarge);
  auto decoded = decode_jpeg_with_exif(jpeg, kMaxReceivedJpegSide);
  if (!decoded) return std::unexpected(sync::RefuseReason::Failed);
  // Turned upright row by row as the encoder takes them: the decoded pixels are held once.
  const std::uint16_t orientation = exif_orientation(decoded->exif);
  const DecodedPicture& stored = decoded->picture;
  const bool swaps = orientation_swaps_sides(orientation);
  const std::uint32_t width = swaps ? stored.height : stored.width;
  const std::uint32_t height = swaps ? stored.width : stored.height;
  auto png = encode_png_rows(width, height, [&](std::uint32_t line, std::span<std::uint8_t> row) {
    upright_row(stored, orientation, line, row);
  });
  if (!png) return std::unexpected(sync::RefuseReason::Failed);
  return ReceivedPicture{std::move(*png), width, height};
}

// The stored picture clip with this content: an equal one touched, else a new one over a new
// payload file.
std::expected<Id, StoreError> store_picture(const SyncRelay& relay, ClipDatabase& store, std::string_view device_id,
                                            std::string_view device_name, const ReceivedPicture& picture) {
  const std::string content = hash_clip_content("PNG", picture.png, picture.width, picture.height);
  auto existing = find_by_hash(store, ClipKind::Image, as_bytes(content));
  if (!existing) return std::unexpected(existing.error());
  if (*existing) {
    if (auto touched = touch_clip(store, **existing); !touched) return std::unexpected(touched.error());
    return **existing;
  }
  auto blob = relay.blobs->write_blob(Id::random_v4(), picture.png);
  if (!blob) return std::unexpected(blob.error());
  CapturedClip clip;
  clip.kind = ClipKind::Image;
  clip.content = to_bytes(content);
  clip.blob_path = *blob;
  clip.size_bytes = picture.png.size();
  clip.source_app = sync_source(device_id);
  clip.source_process = source_name(device_name);
  auto inserted = insert_captured_clip(store, std::move(clip), store.clock().now_ms());
  // A payload file no row refers to (not stored, or an equal clip stored meanwhile) goes again.
  if (!inserted || inserted->clip.blob_path != *blob) (void)relay.blobs->remove_blob(*blob);
  if (!inserted) return std::unexpected(inserted.error());
  return inserted->clip.id;
}

void save_to_photo_folder(SyncRelay& relay, bool english, TimeMs now, std::optional<ByteView> jpeg, ByteView png) {
  std::lock_guard lock(relay.folders_lock);
  if (!relay.folders.photos) return;
  std::error_code error;
  if (auto ready = prepare_user_folder(*relay.folders.photos); !ready) {
    error = ready.error();
  } else if (auto saved = save_photo(*relay.folders.photos, jpeg, png, english, now); !saved) {
    error = saved.error();
  }
  if (error) finish_log().warn("sync: a photo could not be saved in the folder for photos: {}", io_error_message(error));
}

RelayOutcome finish_picture(SyncRelay& relay, ClipDatabase& store, std::string_view device_id,
                            std::string_view device_name, std::uint16_t protocol, IncomingTransfer& transfer) {
  if (transfer.written.empty()) return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::Failed);
  auto bytes = read_file(transfer.written.front(), Links::refuse);
  if (!bytes) return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::Failed);
  const bool jpeg = transfer.kind == IncomingTransfer::Kind::Jpeg;
  ReceivedPicture picture;
  if (jpeg) {
    auto converted = png_of_jpeg(*bytes);
    if (!converted) return refuse_transfer(relay, device_id, protocol, transfer, converted.error());
    picture = std::move(*converted);
  } else {
    picture.png = std::move(*bytes);
    bytes->clear();
  }
  const auto size = png_dimensions(picture.png);
  if (!size) return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::Failed);
  if (over_pixel_limit(size->width, size->height)) {
    return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::TooLarge);
  }
  picture.width = size->width;
  picture.height = size->height;
  auto clip_id = store_picture(relay, store, device_id, device_name, picture);
  if (!clip_id) return store_failed(relay, device_id, protocol, transfer, clip_id.error());
  const bool english = relay.speaks_english ? relay.speaks_english() : true;
  save_to_photo_folder(relay, english, store.clock().now_ms(), jpeg ? std::optional<ByteView>(*bytes) : std::nullopt,
                       picture.png);
  discard_incoming_files(transfer);
  return stored(relay, device_id, transfer.key, *clip_id, ClipboardItem{ClipboardItem::Picture{*clip_id, std::move(picture.png)}});
}

// The files placed in the received-files folder so far, each in its own folder.
struct PlacedFiles {
  std::vector<fs::path> folders;
  std::vector<std::string> paths;

  void remove_all() {
    for (const auto& folder : folders) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  }
};

RelayOutcome finish_files(SyncRelay& relay, ClipDatabase& store, std::string_view device_id,
                          std::string_view device_name, std::uint16_t protocol, IncomingTransfer& transfer) {
  fs::path received;
  std::optional<fs::path> receive;
  {
    std::lock_guard lock(relay.folders_lock);
    received = relay.folders.received;
    receive = relay.folders.receive;
  }
  const bool english = relay.speaks_english ? relay.speaks_english() : true;
  PlacedFiles placed;
  const std::size_t count = std::min(transfer.files.size(), transfer.written.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = safe_file_name(transfer.files[i].name, english);
    const fs::path folder = received / id_text(Id::random_v4());
    const fs::path target = folder / name;
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) placed.folders.push_back(folder);
    auto moved = error ? std::expected<void, std::error_code>(std::unexpected(error)) : move_file(transfer.written[i], target);
    if (!moved) {
      finish_log().warn("sync: a file from a phone could not be kept: {}", io_error_message(moved.error()));
      placed.remove_all();
      return refuse_transfer(relay, device_id, protocol, transfer, sync::RefuseReason::Failed);
    }
    mark_zone_identifier(target);
    if (receive) {
      std::error_code error;
      if (auto ready = prepare_user_folder(*receive); !ready) {
        error = ready.error();
      } else if (auto copied = copy_into_folder(target, *receive, name); !copied) {
        error = copied.error();
      } else {
        mark_zone_identifier(*copied);
      }
      if (error) {
        placed_log().warn("sync: a file could not be saved in the folder for files: {}", io_error_message(error));
      }
    }
    placed.paths.push_back(target.string());
  }
  const std::string list = file_list_json(placed.paths);
  CapturedClip clip;
  clip.kind = ClipKind::Files;
  clip.content = to_bytes(list);
  clip.size_bytes = list.size();
  clip.source_app = sync_source(device_id);
  clip.source_process = source_name(device_name);
  auto inserted = insert_captured_clip(store, std::move(clip), store.clock().now_ms());
  if (!inserted) {
    placed.remove_all();
    return store_failed(relay, device_id, protocol, transfer, inserted.error());
  }
  // Every ".part-" file was moved: nothing is left to delete.
  transfer.written.clear();
  transfer.current.reset();
  std::vector<fs::path> paths(placed.paths.begin(), placed.paths.end());
  return stored(relay, device_id, transfer.key, inserted->clip.id,
                ClipboardItem{ClipboardItem::Files{inserted->clip.id, std::move(paths)}});
}

}  // namespace

RelayOutcome finish_transfer(SyncRelay& relay, ClipDatabase& store, std::string_view device_id,
                             std::string_view device_name, std::uint16_t protocol, IncomingTransfer transfer) {
  if (transfer.kind == IncomingTransfer::Kind::Files) {
    return finish_files(relay, store, device_id, device_name, protocol, transfer);
  }
  return finish_picture(relay, store, device_id, device_name, protocol, transfer);
}

}  // namespace qm
