#include "sync_protocol/messages/message.h"

#include <array>

#include "base/expected_macros.h"
#include "base/json/append.h"
#include "base/json/error.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/variant.h"
#include "sync_protocol/records/record_fields.h"

namespace qm::sync {

namespace {

// In the order of Message's alternatives.
constexpr std::array<std::string_view, 21> kTags = {
    "clip",        "catchUp",     "filter", "saved",   "unsaved",     "savedSnapshot", "pinRequest",
    "saveRequest", "clipRemoved", "ack",    "refused", "fetch",       "part",          "fetchFailed",
    "cancelFetch", "removeRequest", "queueRequest", "masked", "historySnapshot", "clipboardNow", "bye"};
static_assert(kTags.size() == std::variant_size_v<Message>);

constexpr std::array<std::string_view, 4> kRefuseReasons = {"tooLarge", "blocked", "damaged", "failed"};
constexpr std::array<std::string_view, 4> kFetchFailReasons = {"gone", "folder", "notVisible", "tooLarge"};
constexpr std::array<std::string_view, 3> kClipboardKinds = {"clip", "private", "empty"};

// The message object is the first level; an object or array at the 128th fails.
constexpr json::ParseOptions kMessageText{.max_depth = 127, .positions = false};

template <typename Enum, std::size_t N>
void write_enum(json::ObjectAppender& o, std::string_view member, const std::array<std::string_view, N>& names,
                Enum value) {
  o.string(member, std::string(names[static_cast<std::size_t>(value)]));
}

template <typename Enum, std::size_t N>
auto enum_reader(const std::array<std::string_view, N>& names) {
  return [&names](const json::Node& node) -> std::expected<Enum, json::Error> {
    QM_ASSIGN_OR_RETURN(auto index, json::read_name_variant(node, names));
    return static_cast<Enum>(index);
  };
}

void write_fields(json::ObjectAppender& o, const Clip& m) {
  write_sync_clip(o.name("clip"), m.clip);
  if (m.saved) write_saved_state(o.name("saved"), *m.saved);
  if (m.masked) o.boolean("masked", true);
}
void write_fields(json::ObjectAppender& o, const CatchUp& m) {
  if (m.since) o.integer("since", *m.since);
  else o.null("since");
  if (m.filter) write_receive_filter(o.name("filter"), *m.filter);
}
void write_fields(json::ObjectAppender& o, const Filter& m) { write_receive_filter(o.name("filter"), m.filter); }
void write_fields(json::ObjectAppender& o, const Saved& m) { write_saved_state(o.name("state"), m.state); }
void write_fields(json::ObjectAppender& o, const Unsaved& m) { o.string("key", m.key); }
void write_fields(json::ObjectAppender& o, const SavedSnapshot& m) {
  json::append_array(o.name("keys"), m.keys, json::append_string);
}
void write_fields(json::ObjectAppender& o, const PinRequest& m) {
  o.string("key", m.key);
  o.boolean("pinned", m.pinned);
}
void write_fields(json::ObjectAppender& o, const SaveRequest& m) {
  o.string("key", m.key);
  o.boolean("saved", m.saved);
}
void write_fields(json::ObjectAppender& o, const ClipRemoved& m) { o.string("key", m.key); }
void write_fields(json::ObjectAppender& o, const Ack& m) { o.string("key", m.key); }
void write_fields(json::ObjectAppender& o, const Refused& m) {
  o.string("key", m.key);
  write_enum(o, "reason", kRefuseReasons, m.reason);
}
void write_fields(json::ObjectAppender& o, const Fetch& m) {
  o.string("key", m.key);
  o.unsigned_integer("index", m.index);
}
void write_fields(json::ObjectAppender& o, const Part& m) {
  o.string("key", m.key);
  o.unsigned_integer("index", m.index);
  o.unsigned_integer("offset", m.offset);
  o.string("data", m.data);
  o.boolean("last", m.last);
}
void write_fields(json::ObjectAppender& o, const FetchFailed& m) {
  o.string("key", m.key);
  o.unsigned_integer("index", m.index);
  write_enum(o, "reason", kFetchFailReasons, m.reason);
}
void write_fields(json::ObjectAppender& o, const CancelFetch& m) {
  o.string("key", m.key);
  o.unsigned_integer("index", m.index);
}
void write_fields(json::ObjectAppender& o, const RemoveRequest& m) { o.string("key", m.key); }
void write_fields(json::ObjectAppender& o, const QueueRequest& m) { o.string("key", m.key); }
void write_fields(json::ObjectAppender& o, const Masked& m) {
  o.string("key", m.key);
  o.boolean("masked", m.masked);
}
void write_fields(json::ObjectAppender& o, const HistorySnapshot& m) {
  json::append_array(o.name("keys"), m.keys, json::append_string);
}
void write_fields(json::ObjectAppender& o, const ClipboardNow& m) {
  if (m.key) o.string("key", *m.key);
  write_enum(o, "kind", kClipboardKinds, m.kind);
}
void write_fields(json::ObjectAppender&, const Bye&) {}

// Each variant's fields after "type", which stands first in every list so that a second "type"
// is a repeated field like any other.
using Fields = RecordFields;

std::expected<Message, json::Error> read_key_only(const json::Node& node, std::string_view what,
                                                  auto make) {
  Fields f(node, what, {"type", "key"});
  QM_TRY(f.shape());
  QM_ASSIGN_OR_RETURN(auto key, f.required(1, json::read_string));
  return make(std::move(key));
}

std::expected<Message, json::Error> read_keys_only(const json::Node& node, std::string_view what, auto make) {
  Fields f(node, what, {"type", "keys"});
  QM_TRY(f.shape());
  QM_ASSIGN_OR_RETURN(auto keys, f.required(1, json::read_string_list));
  return make(std::move(keys));
}

std::expected<Message, json::Error> read_clip(const json::Node& node) {
  Fields f(node, "struct Clip", {"type", "clip", "saved", "masked"});
  QM_TRY(f.shape());
  Clip m;
  QM_ASSIGN_OR_RETURN(m.clip, f.required(1, read_sync_clip));
  QM_ASSIGN_OR_RETURN(m.saved, f.optional(2, read_saved_state));
  QM_ASSIGN_OR_RETURN(m.masked, f.defaulted(3, json::read_bool, false));
  return m;
}

std::expected<Message, json::Error> read_catch_up(const json::Node& node) {
  Fields f(node, "struct CatchUp", {"type", "since", "filter"});
  QM_TRY(f.shape());
  CatchUp m;
  QM_ASSIGN_OR_RETURN(m.since, f.optional(1, json::read_i64));
  QM_ASSIGN_OR_RETURN(m.filter, f.optional(2, read_receive_filter));
  return m;
}

std::expected<Message, json::Error> read_filter(const json::Node& node) {
  Fields f(node, "struct Filter", {"type", "filter"});
  QM_TRY(f.shape());
  QM_ASSIGN_OR_RETURN(auto filter, f.required(1, read_receive_filter));
  return Filter{filter};
}

std::expected<Message, json::Error> read_saved(const json::Node& node) {
  Fields f(node, "struct Saved", {"type", "state"});
  QM_TRY(f.shape());
  QM_ASSIGN_OR_RETURN(auto state, f.required(1, read_saved_state));
  return Saved{std::move(state)};
}

// A key and one boolean: "pinRequest", "saveRequest", "masked".
template <typename M>
std::expected<Message, json::Error> read_key_flag(const json::Node& node, std::string_view what,
                                                  std::string_view flag, bool M::*member) {
  Fields f(node, what, {"type", "key", flag});
  QM_TRY(f.shape());
  M m;
  QM_ASSIGN_OR_RETURN(m.key, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.*member, f.required(2, json::read_bool));
  return m;
}

// A key and a file index: "fetch", "cancelFetch".
template <typename M>
std::expected<Message, json::Error> read_key_index(const json::Node& node, std::string_view what) {
  Fields f(node, what, {"type", "key", "index"});
  QM_TRY(f.shape());
  M m;
  QM_ASSIGN_OR_RETURN(m.key, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.index, f.required(2, json::read_u32));
  return m;
}

std::expected<Message, json::Error> read_refused(const json::Node& node) {
  Fields f(node, "struct Refused", {"type", "key", "reason"});
  QM_TRY(f.shape());
  Refused m;
  QM_ASSIGN_OR_RETURN(m.key, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.reason, f.required(2, enum_reader<RefuseReason>(kRefuseReasons)));
  return m;
}

std::expected<void, json::Error> check_string(const json::Node& node) {
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "a string"));
  return {};
}

// The part's data is checked where it lies and moved out of the node once every field has read:
// a copy of its 349528 characters would cost more than the rest of the reading.
std::expected<Message, json::Error> read_part(json::Node& node) {
  Fields f(node, "struct Part", {"type", "key", "index", "offset", "data", "last"});
  QM_TRY(f.shape());
  Part m;
  QM_ASSIGN_OR_RETURN(m.key, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.index, f.required(2, json::read_u32));
  QM_ASSIGN_OR_RETURN(m.offset, f.required(3, json::read_u64));
  QM_TRY(f.required(4, check_string));
  QM_ASSIGN_OR_RETURN(m.last, f.required(5, json::read_bool));
  // The first "data" member is the one the fields read.
  for (auto& member : node.members) {
    if (member.name != "data") continue;
    m.data = std::move(member.value.text);
    break;
  }
  return m;
}

std::expected<Message, json::Error> read_fetch_failed(const json::Node& node) {
  Fields f(node, "struct FetchFailed", {"type", "key", "index", "reason"});
  QM_TRY(f.shape());
  FetchFailed m;
  QM_ASSIGN_OR_RETURN(m.key, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.index, f.required(2, json::read_u32));
  QM_ASSIGN_OR_RETURN(m.reason, f.required(3, enum_reader<FetchFailReason>(kFetchFailReasons)));
  return m;
}

std::expected<Message, json::Error> read_clipboard_now(const json::Node& node) {
  Fields f(node, "struct ClipboardNow", {"type", "key", "kind"});
  QM_TRY(f.shape());
  ClipboardNow m;
  QM_ASSIGN_OR_RETURN(m.key, f.optional(1, json::read_string));
  QM_ASSIGN_OR_RETURN(m.kind, f.required(2, enum_reader<ClipboardKind>(kClipboardKinds)));
  return m;
}

std::expected<Message, json::Error> read_variant(std::size_t tag, json::Node& node) {
  switch (tag) {
    case 0: return read_clip(node);
    case 1: return read_catch_up(node);
    case 2: return read_filter(node);
    case 3: return read_saved(node);
    case 4: return read_key_only(node, "struct Unsaved", [](std::string k) { return Unsaved{std::move(k)}; });
    case 5: return read_keys_only(node, "struct SavedSnapshot", [](auto k) { return SavedSnapshot{std::move(k)}; });
    case 6: return read_key_flag(node, "struct PinRequest", "pinned", &PinRequest::pinned);
    case 7: return read_key_flag(node, "struct SaveRequest", "saved", &SaveRequest::saved);
    case 8: return read_key_only(node, "struct ClipRemoved", [](std::string k) { return ClipRemoved{std::move(k)}; });
    case 9: return read_key_only(node, "struct Ack", [](std::string k) { return Ack{std::move(k)}; });
    case 10: return read_refused(node);
    case 11: return read_key_index<Fetch>(node, "struct Fetch");
    case 12: return read_part(node);
    case 13: return read_fetch_failed(node);
    case 14: return read_key_index<CancelFetch>(node, "struct CancelFetch");
    case 15: return read_key_only(node, "struct RemoveRequest", [](std::string k) { return RemoveRequest{std::move(k)}; });
    case 16: return read_key_only(node, "struct QueueRequest", [](std::string k) { return QueueRequest{std::move(k)}; });
    case 17: return read_key_flag(node, "struct Masked", "masked", &Masked::masked);
    case 18:
      return read_keys_only(node, "struct HistorySnapshot", [](auto k) { return HistorySnapshot{std::move(k)}; });
    case 19: return read_clipboard_now(node);
    default: {
      // "bye" has no fields, yet a second "type" is still a repeated member.
      Fields f(node, "struct Bye", {"type"});
      QM_TRY(f.shape());
      return Bye{};
    }
  }
}

}  // namespace

std::string_view message_tag(const Message& message) { return kTags[message.index()]; }

void append_message(std::string& out, const Message& message) {
  // A part's text is its data and a few dozen characters more: room for all of it at once, so
  // that its data is copied once.
  if (const auto* part = std::get_if<Part>(&message)) out.reserve(out.size() + part->data.size() + part->key.size() + 128);
  json::ObjectAppender o(out);
  o.string("type", std::string(message_tag(message)));
  std::visit([&o](const auto& m) { write_fields(o, m); }, message);
  o.end();
}

std::string encode_message(const Message& message) {
  std::string out;
  append_message(out, message);
  return out;
}

std::expected<Message, json::Error> decode_message(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text, kMessageText));
  QM_ASSIGN_OR_RETURN(const json::Node* type, single_tag_member(node, "type", "a message object"));
  QM_ASSIGN_OR_RETURN(auto tag, json::read_name_variant(*type, kTags));
  return read_variant(tag, node);
}

}  // namespace qm::sync
