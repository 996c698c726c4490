#include "base/json/write.h"

namespace qm::json {

std::string write_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

void append_compact(const Node& node, std::string& out) {
  switch (node.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += node.boolean ? "true" : "false"; return;
    case Kind::Number: out += node.text; return;
    case Kind::String: out += write_compact(Json(node.text)); return;
    case Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < node.items.size(); ++i) {
        if (i) out += ',';
        append_compact(node.items[i], out);
      }
      out += ']';
      return;
    case Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < node.members.size(); ++i) {
        if (i) out += ',';
        out += write_compact(Json(node.members[i].name));
        out += ':';
        append_compact(node.members[i].value, out);
      }
      out += '}';
      return;
  }
}

}  // namespace

std::string write_compact(const Node& node) {
  std::string out;
  append_compact(node, out);
  return out;
}

}  // namespace qm::json
