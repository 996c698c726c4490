#include "browser_protocol/messages.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/overloaded.h"
#include "base/utf8.h"
#include "browser_protocol/frame.h"

namespace qm::browser_protocol {

namespace {

using json::Node;

constexpr json::ParseOptions kReadOptions{.max_depth = 128, .positions = false, .refuse_repeated_names = false};

constexpr std::size_t kDomainMax = 253;
constexpr std::size_t kVersionMax = 32;
constexpr std::size_t kCapabilitiesMax = 32;
constexpr std::size_t kCapabilityMax = 32;
constexpr std::size_t kFieldTextMax = 200;
constexpr std::size_t kFrameOriginMax = 128;
constexpr std::size_t kIconMax = 349528;  // the base64 length of 256 KiB
constexpr std::size_t kSitesMax = 500;
constexpr std::size_t kPlacesMax = 500;
constexpr std::size_t kOriginMax = 128;
constexpr std::size_t kHostVersionMax = 32;
constexpr double kCoordinateMax = 1'000'000;
constexpr double kScaleMax = 10;

MessageError invalid(std::string description) { return MessageError{MessageInvalid{std::move(description)}}; }
MessageError invalid(const json::Error& error) { return invalid(error.text()); }

using Refusal = std::optional<std::string_view>;
// A decoder that fills a record in place.
using Filled = std::expected<void, json::Error>;

// One JSON value from the start of the body and where it ends.
std::expected<Node, MessageError> read_value(std::string_view body, std::size_t& end) {
  end = 0;
  auto node = json::parse_prefix(body, end, kReadOptions);
  if (!node) return std::unexpected(invalid(node.error()));
  return std::move(*node);
}

// Only JSON's white space may follow the value.
std::expected<void, MessageError> nothing_after(std::string_view body, std::size_t end) {
  for (std::size_t i = end; i < body.size(); ++i) {
    const char c = body[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return std::unexpected(invalid("trailing characters"));
  }
  return {};
}

json::RecordReader body_reader(const Node& node, std::string_view what,
                                 std::initializer_list<std::string_view> names) {
  return json::RecordReader(node, what, names, /*allow_array=*/false);
}

Filled decode_focus(const Node& node, Focus& out) {
  auto r = body_reader(node, "struct variant FromExtension::Focus", {"focused"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    QM_ASSIGN_OR_RETURN(out.focused, json::read_bool(*field.value));
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return {};
}

Filled decode_field_focus(Node& node, FieldFocus& out) {
  auto r = body_reader(node, "struct variant FromExtension::FieldFocus", {"field"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    QM_TRY(decode_page_field_into(r.value_in(node, field), out.field));
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return {};
}

Filled decode_open_in_app(Node& node, OpenInApp& out) {
  auto r = body_reader(node, "struct variant FromExtension::OpenInApp", {"domain"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    QM_ASSIGN_OR_RETURN(out.domain, json::read_optional(r.value_in(node, field), json::take_string));
  }
  return {};
}

Filled decode_insert_result(const Node& node, InsertResult& out) {
  auto r = body_reader(node, "struct variant FromExtension::InsertResult", {"id", "inserted", "sensitive"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(out.id, json::read_u32(*field.value));
    } else {
      QM_ASSIGN_OR_RETURN(const bool flag, json::read_bool(*field.value));
      (field.index == 1 ? out.inserted : out.sensitive) = flag;
    }
  }
  if (auto missing = r.require({0, 1})) return std::unexpected(*missing);
  return {};
}

TriggerAnswer trigger_answer(std::string_view text) {
  if (text == "found") return TriggerAnswer::kFound;
  if (text == "absent") return TriggerAnswer::kAbsent;
  if (text == "refused") return TriggerAnswer::kRefused;
  return TriggerAnswer::kUnknown;
}

Filled decode_trigger_result(const Node& node, TriggerResult& out) {
  auto r = body_reader(node, "struct variant FromExtension::TriggerResult", {"id", "answer"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(out.id, json::read_u32(*field.value));
    } else {
      QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(*field.value));
      out.answer = trigger_answer(text);
    }
  }
  if (auto missing = r.require({0, 1})) return std::unexpected(*missing);
  return {};
}

Filled decode_favicon_result(Node& node, FaviconResult& out) {
  auto r = body_reader(node, "struct variant FromExtension::FaviconResult", {"id", "icon"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(out.id, json::read_u32(*field.value));
    } else {
      QM_ASSIGN_OR_RETURN(out.icon, json::read_optional(r.value_in(node, field), json::take_string));
    }
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return {};
}

Filled decode_field_moved(const Node& node, FieldMoved& out) {
  auto r = body_reader(node, "struct variant FromExtension::FieldMoved", {"rect"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    QM_ASSIGN_OR_RETURN(out.rect, decode_page_rect(*field.value));
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return {};
}

Filled decode_exclude_site(Node& node, ExcludeSite& out) {
  auto r = body_reader(node, "struct variant FromExtension::ExcludeSite", {"domain", "excluded"});
  if (!r) return std::unexpected(r.error());
  for (const auto& field : r.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(out.domain, json::take_string(r.value_in(node, field)));
    } else {
      QM_ASSIGN_OR_RETURN(out.excluded, json::read_bool(*field.value));
    }
  }
  if (auto missing = r.require({0, 1})) return std::unexpected(*missing);
  return {};
}

// A record's reader whose value becomes the message's variant, decoded straight into it.
template <typename T, typename Decode>
Filled read_into(FromExtension& message, Node& node, Decode decode) {
  QM_ASSIGN_OR_RETURN(message.emplace<T>(), decode(node));
  return {};
}

// A variant that carries nothing.
template <typename T>
Filled without_fields(FromExtension& message) {
  message.emplace<T>();
  return {};
}

// The variant the tag names, decoded from the rest of the object into `message`, in place: the
// decoders move texts out of the node (it is read once) and the variant is not moved again.
Filled decode_body(std::string_view type, Node& node, FromExtension& message) {
  if (type == "hello") return read_into<Hello>(message, node, decode_hello);
  if (type == "focus") return decode_focus(node, message.emplace<Focus>());
  if (type == "tab") return read_into<TabState>(message, node, decode_tab_state);
  if (type == "fieldFocus") return decode_field_focus(node, message.emplace<FieldFocus>());
  if (type == "fieldBlur") return without_fields<FieldBlur>(message);
  if (type == "fieldUnseen") return without_fields<FieldUnseen>(message);
  if (type == "fieldDirty") return without_fields<FieldDirty>(message);
  if (type == "openInApp") return decode_open_in_app(node, message.emplace<OpenInApp>());
  if (type == "contextPick") return read_into<ContextPick>(message, node, decode_context_pick);
  if (type == "insertResult") return decode_insert_result(node, message.emplace<InsertResult>());
  if (type == "triggerResult") return decode_trigger_result(node, message.emplace<TriggerResult>());
  if (type == "faviconResult") return decode_favicon_result(node, message.emplace<FaviconResult>());
  if (type == "sites") return read_into<Sites>(message, node, decode_sites);
  if (type == "pickFields") return read_into<PickFields>(message, node, decode_pick_fields);
  if (type == "fieldMoved") return decode_field_moved(node, message.emplace<FieldMoved>());
  if (type == "excludeSite") return decode_exclude_site(node, message.emplace<ExcludeSite>());
  return without_fields<Unknown>(message);
}

bool longer_than(const std::optional<std::string>& text, std::size_t bound) { return text && text->size() > bound; }

Refusal check_places(const std::vector<PageRect>& places) {
  if (places.size() > kPlacesMax) return "too many fields";
  for (const PageRect& place : places) {
    if (auto refused = check_page_rect(place)) return refused;
  }
  return std::nullopt;
}

// The limits of each variant, in their order; the first broken one is the refusal.
Refusal check_limits(const FromExtension& message) {
  return std::visit(
      Overloaded{
          [](const Hello& m) -> Refusal {
            if (m.extension_version.size() > kVersionMax) return "extension version too long";
            if (m.capabilities.size() > kCapabilitiesMax) return "too many capabilities";
            for (const std::string& name : m.capabilities) {
              if (name.size() > kCapabilityMax) return "capability name too long";
            }
            return std::nullopt;
          },
          [](const TabState& m) -> Refusal {
            if (m.domain && !m.permitted) return "domain of a website that is not permitted";
            if (longer_than(m.domain, kDomainMax)) return "domain too long";
            return std::nullopt;
          },
          [](const FieldFocus& m) -> Refusal { return check_page_field(m.field); },
          [](const OpenInApp& m) -> Refusal {
            if (longer_than(m.domain, kDomainMax)) return "domain too long";
            return std::nullopt;
          },
          [](const ContextPick& m) -> Refusal {
            if (m.domain.size() > kDomainMax) return "domain too long";
            if (m.domain.empty()) return "a right-click on no website";
            if (m.field && m.password) return "a password field described";
            if (m.field) {
              if (auto refused = check_page_field(*m.field)) return refused;
            }
            if (m.unreadable && (m.field || m.password)) return "an unreadable frame described";
            return std::nullopt;
          },
          [](const FaviconResult& m) -> Refusal {
            if (longer_than(m.icon, kIconMax)) return "symbol too large";
            return std::nullopt;
          },
          [](const Sites& m) -> Refusal {
            if (m.domains.size() > kSitesMax) return "too many websites";
            for (const std::string& domain : m.domains) {
              if (domain.size() > kDomainMax) return "domain too long";
            }
            return std::nullopt;
          },
          [](const PickFields& m) -> Refusal {
            for (const auto* places : {&m.fields, &m.passwords, &m.unseen}) {
              if (auto refused = check_places(*places)) return refused;
            }
            return std::nullopt;
          },
          [](const FieldMoved& m) -> Refusal { return check_page_rect(m.rect); },
          [](const ExcludeSite& m) -> Refusal {
            if (m.domain.size() > kDomainMax) return "domain too long";
            if (m.domain.empty()) return "no website to exclude";
            return std::nullopt;
          },
          [](const auto&) -> Refusal { return std::nullopt; }},
      message);
}

bool valid_utf8(std::string_view text) { return !utf8_error(text); }

std::string_view bye_reason_text(ByeReason reason) {
  switch (reason) {
    case ByeReason::kUnsupportedProtocol: return "unsupportedProtocol";
    case ByeReason::kDisabled: return "disabled";
    case ByeReason::kUpdate: return "update";
    case ByeReason::kShutdown: return "shutdown";
  }
  return "disabled";
}

json::Json trigger_json(const TextTrigger& trigger) {
  json::Json out = json::Json::object();
  out["text"] = trigger.text;
  out["ignoreCase"] = trigger.ignore_case;
  return out;
}

json::Json tagged(std::string_view type) {
  json::Json out = json::Json::object();
  out["type"] = type;
  return out;
}

// Every text a message carries, for the UTF-8 check before it is written.
std::vector<std::string_view> texts_of(const Message& message) {
  return std::visit(Overloaded{[](const to_extension::Welcome& m) {
                                 std::vector<std::string_view> out{m.app_version};
                                 out.insert(out.end(), m.capabilities.begin(), m.capabilities.end());
                                 return out;
                               },
                               [](const to_extension::Prefs& m) {
                                 return std::vector<std::string_view>(m.excluded_sites.begin(), m.excluded_sites.end());
                               },
                               [](const to_extension::RevokeSite& m) {
                                 return std::vector<std::string_view>{m.domain};
                               },
                               [](const to_extension::Insert& m) {
                                 std::vector<std::string_view> out{m.text};
                                 if (m.replace) out.push_back(m.replace->text);
                                 return out;
                               },
                               [](const to_extension::Favicon& m) { return std::vector<std::string_view>{m.page_url}; },
                               [](const to_extension::CheckTrigger& m) {
                                 return std::vector<std::string_view>{m.trigger.text};
                               },
                               [](const auto&) { return std::vector<std::string_view>{}; }},
                    message);
}

json::Json message_json(const Message& message) {
  using namespace to_extension;
  return std::visit(Overloaded{[](const Welcome& m) {
                                 json::Json out = tagged("welcome");
                                 out["protocol"] = m.protocol;
                                 out["appVersion"] = m.app_version;
                                 out["capabilities"] = json::Json::array();
                                 for (const auto& name : m.capabilities) out["capabilities"].push_back(name);
                                 return out;
                               },
                               [](const Bye& m) {
                                 json::Json out = tagged("bye");
                                 out["reason"] = bye_reason_text(m.reason);
                                 return out;
                               },
                               [](const Prefs& m) {
                                 json::Json out = tagged("prefs");
                                 out["excludedSites"] = json::Json::array();
                                 for (const auto& site : m.excluded_sites) out["excludedSites"].push_back(site);
                                 return out;
                               },
                               [](const RevokeSite& m) {
                                 json::Json out = tagged("revokeSite");
                                 out["domain"] = m.domain;
                                 return out;
                               },
                               [](const RevokeAllSites&) { return tagged("revokeAllSites"); },
                               [](const PickStart& m) {
                                 json::Json out = tagged("pickStart");
                                 out["pick"] = m.pick;
                                 return out;
                               },
                               [](const AskAccess&) { return tagged("askAccess"); },
                               [](const OpenWelcome&) { return tagged("openWelcome"); },
                               [](const Insert& m) {
                                 json::Json out = tagged("insert");
                                 out["id"] = m.id;
                                 out["field"] = m.field;
                                 out["text"] = m.text;
                                 out["expiresIn"] = m.expires_in;
                                 if (m.replace) out["replace"] = trigger_json(*m.replace);
                                 return out;
                               },
                               [](const Favicon& m) {
                                 json::Json out = tagged("favicon");
                                 out["id"] = m.id;
                                 out["pageUrl"] = m.page_url;
                                 return out;
                               },
                               [](const CheckTrigger& m) {
                                 json::Json out = tagged("checkTrigger");
                                 out["id"] = m.id;
                                 out["field"] = m.field;
                                 out["trigger"] = trigger_json(m.trigger);
                                 return out;
                               },
                               [](const QuietSuggestions& m) {
                                 json::Json out = tagged("quietSuggestions");
                                 out["field"] = m.field;
                                 out["quiet"] = m.quiet;
                                 return out;
                               }},
                    message);
}

}  // namespace

std::string MessageError::text() const {
  return std::visit(
      Overloaded{[](const MessageInvalid& e) { return fmt::format("not a valid message: {}", e.description); },
                 [](const MessageRejected& e) { return fmt::format("message refused: {}", e.refusal); }},
      what);
}

std::string write_host_hello(const HostHello& hello) {
  json::Json out = tagged("hostHello");
  out["origin"] = hello.origin;
  out["browserPid"] = hello.browser_pid;
  out["hostVersion"] = hello.host_version;
  return json::write_compact(out);
}

std::optional<std::string_view> check_page_rect(const PageRect& rect) {
  const auto coordinate = [](double v) { return std::isfinite(v) && std::fabs(v) <= kCoordinateMax; };
  const auto extent = [](double v) { return std::isfinite(v) && v >= 0 && v <= kCoordinateMax; };
  const bool scale = std::isfinite(rect.scale) && rect.scale > 0 && rect.scale <= kScaleMax;
  if (coordinate(rect.x) && coordinate(rect.y) && extent(rect.width) && extent(rect.height) && scale)
    return std::nullopt;
  return "no place on a screen";
}

std::optional<std::string_view> check_page_field(const PageField& field) {
  for (const std::string* text : {&field.id, &field.label, &field.name_attribute, &field.autocomplete, &field.form}) {
    if (text->size() > kFieldTextMax) return "field report too long";
  }
  if (longer_than(field.frame, kFrameOriginMax)) return "frame origin too long";
  return check_page_rect(field.rect);
}

std::expected<HostHello, MessageError> parse_host_hello(std::string_view body) {
  std::size_t end = 0;
  QM_ASSIGN_OR_RETURN(const Node node, read_value(body, end));
  auto r = body_reader(node, "struct HostHello", {"origin", "browserPid", "hostVersion"});
  if (!r) return std::unexpected(invalid(r.error()));
  HostHello out;
  for (const auto& field : r.fields()) {
    const Node& value = *field.value;
    if (field.index == 1) {
      QM_ASSIGN_OR_RETURN(out.browser_pid, json::read_u32(value), invalid);
    } else {
      QM_ASSIGN_OR_RETURN((field.index == 0 ? out.origin : out.host_version), json::read_string(value), invalid);
    }
  }
  if (auto missing = r.require({0, 1, 2})) return std::unexpected(invalid(*missing));
  QM_TRY(nothing_after(body, end));
  if (out.origin.size() > kOriginMax) return std::unexpected(MessageError{MessageRejected{"origin too long"}});
  if (out.host_version.size() > kHostVersionMax)
    return std::unexpected(MessageError{MessageRejected{"host version too long"}});
  return out;
}

std::expected<FromExtension, MessageError> parse_from_extension(std::string_view body) {
  std::size_t end = 0;
  QM_ASSIGN_OR_RETURN(Node node, read_value(body, end));
  auto tag = body_reader(node, "internally tagged enum FromExtension", {"type"});
  if (!tag) return std::unexpected(invalid(tag.error()));
  if (auto missing = tag.require({0})) return std::unexpected(invalid(*missing));
  QM_ASSIGN_OR_RETURN(const std::string type, json::read_string(*tag.get(0)), invalid);
  std::expected<FromExtension, MessageError> message;
  QM_TRY(decode_body(type, node, *message), invalid);
  QM_TRY(nothing_after(body, end));
  if (auto refused = check_limits(*message)) return std::unexpected(MessageError{MessageRejected{*refused}});
  return message;
}

std::optional<std::string> serialize_message(const Message& message) {
  for (std::string_view text : texts_of(message)) {
    if (!valid_utf8(text)) return std::nullopt;
  }
  return json::write_compact(message_json(message));
}

std::string_view send_failure_text(SendFailure failure) {
  return failure == SendFailure::kRefused ? "a message was refused" : "the connection broke";
}

std::expected<void, SendFailure> send_message(ByteWriter& writer, const Message& message) {
  const std::optional<std::string> body = serialize_message(message);
  if (!body) return std::unexpected(SendFailure::kRefused);
  if (!write_frame(writer, *body, kOutgoingFrameLimit)) return std::unexpected(SendFailure::kBroke);
  return {};
}

}  // namespace qm::browser_protocol
