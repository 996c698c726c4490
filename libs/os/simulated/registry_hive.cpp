#include "os/simulated/registry_hive.h"

#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/log.h"
#include "base/utf8.h"
#include "os/simulated/state_folders.h"

namespace qm::os {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFormat = "quillmere-registry-hive";
constexpr std::uint32_t kVersion = 1;

// A hive file: {"format":..., "version":1, "keys":[{"path":"A\\B","values":[{"name":..,"type":..,
// "data": base64}]}]}, every key listed (empty ones too), parents before their children.
void write_key(const RegistryKey& key, std::vector<std::string>& path, json::Json& keys) {
  json::Json values = json::Json::array();
  for (const auto& [folded, value] : key.values)
    values.push_back({{"name", value.name}, {"type", value.type}, {"data", base64_encode(value.data)}});
  keys.push_back({{"path", join_key_path(path)}, {"values", std::move(values)}});
  for (const auto& [folded, sub] : key.keys) {
    path.push_back(sub->name);
    write_key(*sub, path, keys);
    path.pop_back();
  }
}

std::expected<RegistryValue, std::string> read_value(const json::Node& node) {
  const json::Node* name = node.find("name");
  const json::Node* type = node.find("type");
  const json::Node* data = node.find("data");
  if (!name || !type || !data) return std::unexpected("a value lacks its name, type or data");
  auto name_text = json::read_string(*name);
  auto type_number = json::read_u32(*type);
  auto data_text = json::read_string(*data);
  if (!name_text || !type_number || !data_text) return std::unexpected("a value is malformed");
  auto bytes = base64_decode(*data_text);
  if (!bytes) return std::unexpected("a value's data is not base64");
  return RegistryValue{*name_text, *type_number, std::move(*bytes)};
}

std::expected<void, std::string> read_hive(std::string_view text, RegistryHive& hive) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error().text());
  const json::Node* format = doc->find("format");
  const json::Node* version = doc->find("version");
  const json::Node* keys = doc->find("keys");
  if (!format || format->text != kFormat || !version || version->text != std::to_string(kVersion))
    return std::unexpected("not a hive of this format");
  if (!keys || keys->kind != json::Kind::Array) return std::unexpected("no key list");
  for (const json::Node& entry : keys->items) {
    const json::Node* path = entry.find("path");
    const json::Node* values = entry.find("values");
    if (!path || path->kind != json::Kind::String || !values || values->kind != json::Kind::Array)
      return std::unexpected("a key lacks its path or values");
    auto key = hive.make(split_key_path(path->text, false));
    for (const json::Node& v : values->items) {
      QM_ASSIGN_OR_RETURN(auto value, read_value(v));
      key->values[fold_registry_name(value.name)] = std::move(value);
    }
  }
  return {};
}

}  // namespace

std::string fold_registry_name(std::string_view name) { return unicode_lower(utf8_lossy(name)); }

std::vector<std::string> split_key_path(std::string_view path, bool folded) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      std::string part = utf8_lossy(path.substr(start, end - start));
      out.push_back(folded ? fold_registry_name(part) : std::move(part));
    }
    start = end + 1;
  }
  return out;
}

std::string join_key_path(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) {
    if (!out.empty()) out += '\\';
    out += c;
  }
  return out;
}

std::shared_ptr<RegistryKey> RegistryKey::find(std::string_view sub) const {
  auto it = keys.find(fold_registry_name(sub));
  return it == keys.end() ? nullptr : it->second;
}

std::shared_ptr<RegistryKey> RegistryKey::make(std::string_view sub) {
  auto& slot = keys[fold_registry_name(sub)];
  if (!slot) {
    slot = std::make_shared<RegistryKey>();
    slot->name = utf8_lossy(sub);
    slot->parent = this;
  }
  return slot;
}

bool RegistryKey::below(const RegistryKey* ancestor) const {
  for (const RegistryKey* k = parent; k; k = k->parent)
    if (k == ancestor) return true;
  return false;
}

std::vector<std::string> RegistryKey::path() const {
  std::vector<std::string> out;
  for (const RegistryKey* k = this; k && k->parent; k = k->parent) out.insert(out.begin(), fold_registry_name(k->name));
  return out;
}

RegistryHive::RegistryHive(fs::path file) : file_(std::move(file)), root_(std::make_shared<RegistryKey>()) {}

std::expected<RegistryHive, std::error_code> RegistryHive::load(fs::path file, const Seed& seed, TimeMs now) {
  RegistryHive hive(file);
  auto bytes = read_file(file);
  // Only a hive that is not there starts fresh: one that is there but out of reach still holds
  // the user's keys, and a fresh one written over it would lose them.
  if (!bytes && bytes.error() != std::errc::no_such_file_or_directory) {
    log::get(kRegistryLogTarget).error("the hive {} cannot be read: {}; it is left as it is", file.string(),
                                       bytes.error().message());
    return std::unexpected(bytes.error());
  }
  if (bytes) {
    auto read = read_hive(as_text(*bytes), hive);
    if (read) return hive;
    fs::path aside = unused_path(fs::path(file) += ".unreadable-" + format_utc(now, "%Y%m%d%H%M%S"));
    std::error_code ec;
    fs::rename(file, aside, ec);
    log::get(kRegistryLogTarget).warn("the hive {} cannot be read ({}); it was set aside as {}", file.string(), read.error(),
                              aside.string());
    hive = RegistryHive(file);
  }
  seed(hive);
  if (auto saved = hive.save(); !saved)
    log::get(kRegistryLogTarget).warn("the hive {} cannot be written: {}", file.string(), saved.error().message());
  return hive;
}

std::shared_ptr<RegistryKey> RegistryHive::find(const std::vector<std::string>& path) const {
  std::shared_ptr<RegistryKey> key = root_;
  for (const auto& part : path) {
    auto it = key->keys.find(part);
    if (it == key->keys.end()) return nullptr;
    key = it->second;
  }
  return key;
}

std::shared_ptr<RegistryKey> RegistryHive::make(const std::vector<std::string>& path) {
  std::shared_ptr<RegistryKey> key = root_;
  for (const auto& part : path) key = key->make(part);
  return key;
}

void RegistryHive::set(std::string_view key_path, std::string_view name, std::uint32_t type, Bytes data) {
  auto key = make(split_key_path(key_path, false));
  key->values[fold_registry_name(name)] = RegistryValue{utf8_lossy(name), type, std::move(data)};
}

std::expected<void, std::error_code> RegistryHive::save() const {
  if (auto made = make_private_folder(file_.parent_path()); !made) return made;
  json::Json keys = json::Json::array();
  std::vector<std::string> path;
  write_key(*root_, path, keys);
  json::Json doc = {{"format", kFormat}, {"version", kVersion}, {"keys", std::move(keys)}};
  return write_file_atomic(file_, json::write_compact(doc));
}

}  // namespace qm::os
