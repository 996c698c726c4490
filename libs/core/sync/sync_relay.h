#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/id.h"
#include "sync_protocol/messages/message.h"
#include "sync_protocol/records/sync_records.h"

namespace qm {

class BlobFiles;

namespace sync {
class PartJoiner;
}

// What the clipboard holds now, as the sync service reports it after each change.
struct ClipboardState {
  enum class Kind { Clip, Private, Empty };
  Kind kind = Kind::Empty;
  std::optional<Id> clip_id;  // kind Clip
  bool operator==(const ClipboardState&) const = default;
};

// One file of an incoming transfer, in the order its bytes come.
struct FileSlot {
  std::optional<std::uint64_t> bytes;
  std::string name;  // empty for a picture
  std::optional<std::string> digest;
  bool operator==(const FileSlot&) const = default;
};

// The one unfinished transfer a device may have: its slots, what it has written so far and the
// joiner of the file being received.
struct IncomingTransfer {
  enum class Kind : std::uint8_t { Png = 0, Jpeg = 1, Files = 2 };

  IncomingTransfer();
  ~IncomingTransfer();
  IncomingTransfer(IncomingTransfer&&) noexcept;
  IncomingTransfer& operator=(IncomingTransfer&&) noexcept;

  std::string key;
  std::vector<FileSlot> files;
  std::vector<std::filesystem::path> written;
  std::unique_ptr<sync::PartJoiner> current;
  std::uint64_t limit = 0;
  std::uint64_t finished_bytes = 0;
  std::uint32_t index = 0;
  Kind kind = Kind::Files;
};

// What a device was last told of a clip it holds.
struct KnownClip {
  std::optional<sync::SavedState> saved;
  bool masked = false;
  std::int64_t copied_at = 0;
  bool operator==(const KnownClip&) const = default;
};
using KnownClips = std::map<std::string, KnownClip>;

// The filter last told to a device.
struct ToldFilter {
  std::uint32_t days = 0;
  bool saved_only = false;
  std::optional<bool> masked;
  bool operator==(const ToldFilter&) const = default;
};

struct DeviceFeed;

// One device with a live session.
struct PeerState {
  std::uint16_t protocol = 0;
  std::vector<std::string> queue_keys;  // at most 200, in order
  std::optional<IncomingTransfer> incoming;
  std::optional<sync::ClipboardNow> last_clipboard;
  std::optional<ToldFilter> told_filter;
  std::optional<KnownClips> known_clips;  // none until the device has been given its clips
  // The device's last feed with its key index, for the requests that name a clip by key; dropped
  // when clips change (forget_device_feeds).
  std::shared_ptr<DeviceFeed> feed;
};

// Which clip a device sent under which key: (clip id, device id) to key. Entries are added or
// replaced, never removed.
class SentAsMap {
 public:
  void put(const Id& clip_id, std::string device_id, std::string key);
  std::optional<std::string> find(const Id& clip_id, std::string_view device_id) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::map<std::pair<Id, std::string>, std::string, std::less<>> entries_;
};

// The finished sync content of picture clips by clip id, shared by every feed, so a picture is
// read, hashed and scaled once while it stays offered.
struct PreviewCache {
  std::mutex lock;
  std::map<Id, sync::PictureContent> entries;
};

// The folders received files go to, as the sync service last set them.
struct RelayFolders {
  std::filesystem::path received;
  std::optional<std::filesystem::path> receive;
  std::optional<std::filesystem::path> photos;
};

// What the capture rules say of a received text.
enum class CaptureVerdict { Keep, TooLarge, Blocked };

// What was just received, for the sync service to put on the clipboard.
struct ClipboardItem {
  struct Text {
    Id clip_id;
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Picture {
    Id clip_id;
    Bytes png;
    bool operator==(const Picture&) const = default;
  };
  struct Files {
    Id clip_id;
    std::vector<std::filesystem::path> paths;
    bool operator==(const Files&) const = default;
  };
  std::variant<Text, Picture, Files> value;
  bool operator==(const ClipboardItem&) const = default;
};

// What a "fetch" asks the sync service to send in parts: a file on disk or a stored picture.
struct OutgoingFile {
  std::string key;
  std::uint32_t index = 0;
  std::variant<std::filesystem::path, Bytes> source;
  bool operator==(const OutgoingFile&) const = default;
};

// What the handling of one device message gives the sync service to do; empty by default.
struct RelayOutcome {
  std::vector<sync::Message> replies;
  std::optional<OutgoingFile> outgoing_file;
  std::optional<ClipboardItem> clipboard_item;
  bool clips_changed = false;
  std::optional<Id> queue_clip;
  std::optional<Id> remove_clip;
  bool operator==(const RelayOutcome&) const = default;
};

// The sync core's one shared state. Lock order: the peer table first; while it is held, the
// folders, sent-as, clipboard-state and preview-cache locks may each be taken, one at a time,
// never the other way round. No lock is held across a store query of a feed, a blob read, a
// scaling or a network send.
struct SyncRelay {
  std::shared_ptr<const BlobFiles> blobs;
  std::function<CaptureVerdict(std::string_view text)> capture_check;
  std::function<bool()> speaks_english;

  PreviewCache previews;

  std::mutex clipboard_lock;
  ClipboardState clipboard;

  std::mutex peers_lock;
  std::map<std::string, PeerState, std::less<>> peers;

  std::mutex folders_lock;
  RelayFolders folders;

  std::mutex sent_as_lock;
  SentAsMap sent_as;
};

// Removes every copy of the key from the device's pending queue keys, the rest kept in order;
// whether there was one. A device without an entry answers false.
bool take_queue_key(SyncRelay& relay, std::string_view device_id, std::string_view key);

// The answer to a clip the device may not give: its queue key goes unless the clip was damaged
// (the device sends it again); devices below protocol 9 know no "refused" and get nothing.
RelayOutcome refuse_clip(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol, std::string_view key,
                         sync::RefuseReason reason);

// Drops the transfer: its open file is closed and every file it wrote is deleted, errors ignored.
void discard_incoming_files(IncomingTransfer& transfer);

}  // namespace qm
