#include "app/commands/library/write_collection.h"

#include <nlohmann/json.hpp>

#include "core/store/library/collections.h"

namespace qm::app {

json::Json write_collection(const Collection& collection) {
  json::Json out = json::Json::object();
  out["id"] = id_text(collection.id);
  out["name"] = collection.name;
  out["count"] = collection.clip_count;
  out["places"] = places_json(collection.places);
  return out;
}

}  // namespace qm::app
