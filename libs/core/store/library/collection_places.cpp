#include "core/store/library/collection_places.h"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/store_log.h"

namespace qm {

CollectionPlaces normalize_places(CollectionPlaces places) {
  CollectionPlaces kept{places.everywhere, {}};
  std::set<std::string> keys;
  for (auto& target : places.targets) {
    if (target.field()) continue;
    auto normal = normalize_target(std::move(target));
    if (!normal) continue;
    if (!keys.insert(assignment_target_key(*normal)).second) continue;
    kept.targets.push_back(std::move(*normal));
  }
  return kept;
}

namespace {

// The stored column may hold the array form [everywhere, targets] as well; a command argument
// is an object.
std::expected<CollectionPlaces, json::Error> read_places_record(const json::Node& node, bool allow_array) {
  json::RecordReader record(node, "struct CollectionPlaces", {"everywhere", "targets"}, allow_array);
  QM_TRY(record);
  CollectionPlaces places;
  for (const auto& field : record.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(places.everywhere, json::read_bool(*field.value));
      continue;
    }
    QM_ASSIGN_OR_RETURN(places.targets, json::read_list(*field.value, read_assignment_target));
  }
  return places;
}

}  // namespace

json::Json places_json(const CollectionPlaces& places) {
  json::Json value = json::Json::object();
  value["everywhere"] = places.everywhere;
  value["targets"] = json::Json::array();
  for (const auto& target : places.targets) value["targets"].push_back(assignment_target_json(target));
  return value;
}

std::expected<CollectionPlaces, json::Error> read_collection_places(const json::Node& node) {
  return read_places_record(node, false);
}

std::expected<std::optional<Bytes>, StoreError> encode_places(const ContentCipher& cipher,
                                                              const CollectionPlaces& places) {
  CollectionPlaces normal = normalize_places(places);
  if (normal.empty()) return std::optional<Bytes>{};
  std::string text = json::write_compact(places_json(normal));
  QM_ASSIGN_OR_RETURN(auto sealed, cipher.encrypt(as_bytes(text)));
  return std::optional<Bytes>{std::move(sealed)};
}

std::expected<CollectionPlaces, json::Error> parse_places(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text));
  return read_places_record(node, true);
}

CollectionPlaces read_places(const ContentCipher& cipher, std::string_view kind_word, std::string_view id_text,
                             std::optional<ByteView> stored) {
  if (!stored) return {};
  auto unreadable = [&](const std::string& why) {
    store_log().warn("{} {}: cannot read where it shows ({}); shown nowhere", kind_word, id_text, why);
    return CollectionPlaces{};
  };
  auto plain = cipher.decrypt(*stored);
  if (!plain) return unreadable(plain.error().text());
  auto places = parse_places(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!places) return unreadable(places.error().text());
  return normalize_places(std::move(*places));
}

}  // namespace qm
