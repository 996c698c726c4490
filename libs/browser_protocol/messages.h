#pragma once

// The messages of the browser protocol. Towards the desktop program: the host program's
// introduction `HostHello` (the first frame of a connection) and the extension's messages
// `FromExtension` (every later frame), read leniently and then checked strictly against their
// limits; lengths count bytes of UTF-8. Towards the extension: `Message`, written compact with
// "type" first.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "browser_protocol/records.h"

namespace qm::browser_protocol {

class ByteWriter;

// The host program's introduction.
struct HostHello {
  std::string origin;  // the extension origin the browser started the host program with
  std::uint32_t browser_pid = 0;
  std::string host_version;
  bool operator==(const HostHello&) const = default;
};

// The host's form: {"type":"hostHello","origin":…,"browserPid":…,"hostVersion":…}, compact.
std::string write_host_hello(const HostHello& hello);

// The extension's messages, one variant per "type".
struct Focus {
  bool focused = false;
  bool operator==(const Focus&) const = default;
};
struct FieldFocus {
  PageField field;
  bool operator==(const FieldFocus&) const = default;
};
struct FieldBlur {
  bool operator==(const FieldBlur&) const = default;
};
struct FieldUnseen {
  bool operator==(const FieldUnseen&) const = default;
};
struct FieldDirty {
  bool operator==(const FieldDirty&) const = default;
};
struct OpenInApp {
  std::optional<std::string> domain;
  bool operator==(const OpenInApp&) const = default;
};
struct InsertResult {
  std::uint32_t id = 0;
  bool inserted = false;
  bool sensitive = false;
  bool operator==(const InsertResult&) const = default;
};
// Any text outside the list reads as kUnknown.
enum class TriggerAnswer { kFound, kAbsent, kRefused, kUnknown };
struct TriggerResult {
  std::uint32_t id = 0;
  TriggerAnswer answer = TriggerAnswer::kUnknown;
  bool operator==(const TriggerResult&) const = default;
};
struct FaviconResult {
  std::uint32_t id = 0;
  std::optional<std::string> icon;  // the symbol's bytes as standard base64
  bool operator==(const FaviconResult&) const = default;
};
struct FieldMoved {
  PageRect rect;
  bool operator==(const FieldMoved&) const = default;
};
struct ExcludeSite {
  std::string domain;
  bool excluded = false;
  bool operator==(const ExcludeSite&) const = default;
};
// A "type" this program does not know.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};

using FromExtension = std::variant<Hello, Focus, TabState, FieldFocus, FieldBlur, FieldUnseen, FieldDirty, OpenInApp,
                                   ContextPick, InsertResult, TriggerResult, FaviconResult, Sites, PickFields,
                                   FieldMoved, ExcludeSite, Unknown>;

// What is wrong with one message: "not a valid message: {}" with the reader's description, or
// "message refused: {}" with one of the fixed refusal texts.
struct MessageInvalid {
  std::string description;
  bool operator==(const MessageInvalid&) const = default;
};
struct MessageRejected {
  std::string_view refusal;
  bool operator==(const MessageRejected&) const = default;
};
struct MessageError {
  std::variant<MessageInvalid, MessageRejected> what;
  bool operator==(const MessageError&) const = default;
  std::string text() const;
};

std::expected<HostHello, MessageError> parse_host_hello(std::string_view body);
std::expected<FromExtension, MessageError> parse_from_extension(std::string_view body);

// The field check and the place check of the extension's limits; the refusal text, or none.
std::optional<std::string_view> check_page_field(const PageField& field);
std::optional<std::string_view> check_page_rect(const PageRect& rect);

// What the desktop program tells the extension.
enum class ByeReason { kUnsupportedProtocol, kDisabled, kUpdate, kShutdown };

// A clip's typed trigger and whether it matches in any letter case.
struct TextTrigger {
  std::string text;
  bool ignore_case = false;
  bool operator==(const TextTrigger&) const = default;
};

namespace to_extension {
struct Welcome {
  std::uint32_t protocol = 1;
  std::string app_version;
  std::vector<std::string> capabilities;
};
struct Bye {
  ByeReason reason = ByeReason::kDisabled;
};
struct Prefs {
  std::vector<std::string> excluded_sites;
};
struct RevokeSite {
  std::string domain;
};
struct RevokeAllSites {};
struct PickStart {
  std::uint32_t pick = 0;
};
struct AskAccess {};
struct OpenWelcome {};
struct Insert {
  std::uint32_t id = 0;
  std::uint32_t field = 0;  // the `ref` of the page field
  std::string text;
  std::uint32_t expires_in = 0;
  std::optional<TextTrigger> replace;  // left out when the insert replaces no trigger
};
struct Favicon {
  std::uint32_t id = 0;
  std::string page_url;
};
struct CheckTrigger {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  TextTrigger trigger;
};
struct QuietSuggestions {
  std::uint32_t field = 0;
  bool quiet = false;
};
}  // namespace to_extension

using Message = std::variant<to_extension::Welcome, to_extension::Bye, to_extension::Prefs, to_extension::RevokeSite,
                             to_extension::RevokeAllSites, to_extension::PickStart, to_extension::AskAccess,
                             to_extension::OpenWelcome, to_extension::Insert, to_extension::Favicon,
                             to_extension::CheckTrigger, to_extension::QuietSuggestions>;

// The message's body; none when it cannot be written (a text that is no UTF-8: it is never sent
// repaired, since an insert would put other text into the page).
std::optional<std::string> serialize_message(const Message& message);

// How sending failed, as the connection reports it: "a message was refused" (it could not be
// written), "the connection broke" (too large for a frame, or the pipe failed).
enum class SendFailure { kRefused, kBroke };
std::string_view send_failure_text(SendFailure failure);

// Writes the message as one frame under kOutgoingFrameLimit; nothing is written on a failure.
std::expected<void, SendFailure> send_message(ByteWriter& writer, const Message& message);

}  // namespace qm::browser_protocol
