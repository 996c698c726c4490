#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/error.h"
#include "sync_protocol/records/sync_records.h"

// Everything two paired devices say to each other once their session is open: one JSON object per
// message, tagged by its "type" member.
namespace qm::sync {

enum class RefuseReason { TooLarge, Blocked, Damaged, Failed };
enum class FetchFailReason { Gone, Folder, NotVisible, TooLarge };
enum class ClipboardKind { Clip, Private, Empty };

struct Clip {
  SyncClip clip;
  std::optional<SavedState> saved;
  bool masked = false;
  bool operator==(const Clip&) const = default;
};
struct CatchUp {
  std::optional<std::int64_t> since;
  std::optional<ReceiveFilter> filter;
  bool operator==(const CatchUp&) const = default;
};
struct Filter {
  ReceiveFilter filter;
  bool operator==(const Filter&) const = default;
};
struct Saved {
  SavedState state;
  bool operator==(const Saved&) const = default;
};
struct Unsaved {
  std::string key;
  bool operator==(const Unsaved&) const = default;
};
struct SavedSnapshot {
  std::vector<std::string> keys;
  bool operator==(const SavedSnapshot&) const = default;
};
struct PinRequest {
  std::string key;
  bool pinned = false;
  bool operator==(const PinRequest&) const = default;
};
struct SaveRequest {
  std::string key;
  bool saved = false;
  bool operator==(const SaveRequest&) const = default;
};
struct ClipRemoved {
  std::string key;
  bool operator==(const ClipRemoved&) const = default;
};
struct Ack {
  std::string key;
  bool operator==(const Ack&) const = default;
};
struct Refused {
  std::string key;
  RefuseReason reason = RefuseReason::Failed;
  bool operator==(const Refused&) const = default;
};
// `index` numbers a file within a clip: its place in a files clip's list, 0 for a picture.
struct Fetch {
  std::string key;
  std::uint32_t index = 0;
  bool operator==(const Fetch&) const = default;
};
// `data` is the base64 text of the bytes from `offset` on.
struct Part {
  std::string key;
  std::uint32_t index = 0;
  std::uint64_t offset = 0;
  std::string data;
  bool last = false;
  bool operator==(const Part&) const = default;
};
struct FetchFailed {
  std::string key;
  std::uint32_t index = 0;
  FetchFailReason reason = FetchFailReason::Gone;
  bool operator==(const FetchFailed&) const = default;
};
struct CancelFetch {
  std::string key;
  std::uint32_t index = 0;
  bool operator==(const CancelFetch&) const = default;
};
struct RemoveRequest {
  std::string key;
  bool operator==(const RemoveRequest&) const = default;
};
struct QueueRequest {
  std::string key;
  bool operator==(const QueueRequest&) const = default;
};
struct Masked {
  std::string key;
  bool masked = false;
  bool operator==(const Masked&) const = default;
};
struct HistorySnapshot {
  std::vector<std::string> keys;
  bool operator==(const HistorySnapshot&) const = default;
};
// `key` only with the kind "clip".
struct ClipboardNow {
  std::optional<std::string> key;
  ClipboardKind kind = ClipboardKind::Empty;
  bool operator==(const ClipboardNow&) const = default;
};
struct Bye {
  bool operator==(const Bye&) const = default;
};

// The alternatives in their fixed order.
using Message = std::variant<Clip, CatchUp, Filter, Saved, Unsaved, SavedSnapshot, PinRequest, SaveRequest, ClipRemoved,
                             Ack, Refused, Fetch, Part, FetchFailed, CancelFetch, RemoveRequest, QueueRequest, Masked,
                             HistorySnapshot, ClipboardNow, Bye>;

// The message's "type": "clip", "catchUp", ...
std::string_view message_tag(const Message& message);

// The compact JSON text: "type" first, then the fields in their fixed order. Cannot fail.
std::string encode_message(const Message& message);
// The same text appended to `out`, for a writer that keeps one text's room from message to message.
void append_message(std::string& out, const Message& message);

// One message text, read strictly: exactly one JSON object (white space around it only), nested
// at most 127 levels, with one known "type"; every field of its variant of the right type and
// width, none twice. Members that are no field are ignored. Nothing of a text that fails is kept.
std::expected<Message, json::Error> decode_message(std::string_view text);

}  // namespace qm::sync
