#include "sync_protocol/noise/device_hello.h"

#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/utf8.h"

namespace qm::sync_protocol {
namespace {

using Json = nlohmann::ordered_json;
using Unreadable = std::unexpected<RecordUnreadable>;

bool all_utf8(const DeviceInfo& info) {
  for (const std::string* text : {&info.id, &info.name, &info.os, &info.endpoint_id}) {
    if (utf8_error(*text)) return false;
  }
  if (info.relay_url && utf8_error(*info.relay_url)) return false;
  return !info.wake || (!utf8_error(info.wake->id) && !utf8_error(info.wake->ring_secret));
}

Json device_json(const DeviceInfo& info) {
  Json out = Json::object();
  out["id"] = info.id;
  out["name"] = info.name;
  out["kind"] = info.kind == DeviceKind::Computer ? "computer" : "mobile";
  out["os"] = info.os;
  out["endpointId"] = info.endpoint_id;
  if (info.relay_url) out["relayUrl"] = *info.relay_url;
  if (info.wake) out["wake"] = Json{{"id", info.wake->id}, {"ringSecret", info.wake->ring_secret}};
  return out;
}

std::expected<std::string, RecordUnreadable> text(const json::Node* node) {
  auto value = json::read_string(*node);
  if (!value) return Unreadable(RecordUnreadable{});
  return std::move(*value);
}

std::expected<WakeHandle, RecordUnreadable> read_wake(const json::Node& node) {
  json::RecordReader reader(node, "struct WakeHandle", {"id", "ringSecret"}, false);
  if (!reader || reader.require({0, 1})) return Unreadable(RecordUnreadable{});
  WakeHandle wake;
  QM_ASSIGN_OR_RETURN(wake.id, text(reader.get(0)));
  QM_ASSIGN_OR_RETURN(wake.ring_secret, text(reader.get(1)));
  return wake;
}

std::expected<DeviceInfo, RecordUnreadable> read_device(const json::Node& node) {
  json::RecordReader reader(node, "struct DeviceInfo", {"id", "name", "kind", "os", "endpointId", "relayUrl", "wake"},
                            false);
  if (!reader || reader.require({0, 1, 2, 3, 4})) return Unreadable(RecordUnreadable{});
  DeviceInfo info;
  QM_ASSIGN_OR_RETURN(info.id, text(reader.get(0)));
  QM_ASSIGN_OR_RETURN(info.name, text(reader.get(1)));
  QM_ASSIGN_OR_RETURN(std::string kind, text(reader.get(2)));
  if (kind == "computer") {
    info.kind = DeviceKind::Computer;
  } else if (kind == "mobile") {
    info.kind = DeviceKind::Mobile;
  } else {
    return Unreadable(RecordUnreadable{});
  }
  QM_ASSIGN_OR_RETURN(info.os, text(reader.get(3)));
  QM_ASSIGN_OR_RETURN(info.endpoint_id, text(reader.get(4)));
  if (const json::Node* relay = reader.get(5); relay && !relay->is_null()) {
    QM_ASSIGN_OR_RETURN(info.relay_url, text(relay));
  }
  if (const json::Node* wake = reader.get(6); wake && !wake->is_null()) {
    QM_ASSIGN_OR_RETURN(info.wake, read_wake(*wake));
  }
  return info;
}

std::expected<json::Node, RecordUnreadable> parse_whole(std::string_view json) {
  auto node = json::parse(json, json::kStrictValue);
  if (!node) return Unreadable(RecordUnreadable{});
  return std::move(*node);
}

}  // namespace

std::expected<std::string, RecordUnreadable> encode_device_info(const DeviceInfo& info) {
  if (!all_utf8(info)) return Unreadable(RecordUnreadable{});
  return json::write_compact(device_json(info));
}

std::expected<std::string, RecordUnreadable> encode_hello(const Hello& hello) {
  if (!all_utf8(hello.device)) return Unreadable(RecordUnreadable{});
  Json out = Json::object();
  out["protocol"] = hello.protocol;
  out["minProtocol"] = hello.min_protocol;
  out["device"] = device_json(hello.device);
  return json::write_compact(out);
}

std::expected<DeviceInfo, RecordUnreadable> decode_device_info(std::string_view json) {
  QM_ASSIGN_OR_RETURN(json::Node node, parse_whole(json));
  return read_device(node);
}

std::expected<Hello, RecordUnreadable> decode_hello(std::string_view json) {
  QM_ASSIGN_OR_RETURN(json::Node node, parse_whole(json));
  json::RecordReader reader(node, "struct Hello", {"protocol", "minProtocol", "device"}, false);
  if (!reader || reader.require({0, 1, 2})) return Unreadable(RecordUnreadable{});
  Hello hello;
  auto protocol = json::read_u16(*reader.get(0));
  auto min_protocol = json::read_u16(*reader.get(1));
  if (!protocol || !min_protocol) return Unreadable(RecordUnreadable{});
  hello.protocol = *protocol;
  hello.min_protocol = *min_protocol;
  QM_ASSIGN_OR_RETURN(hello.device, read_device(*reader.get(2)));
  return hello;
}

}  // namespace qm::sync_protocol
