#include "app/commands/forms/write_form.h"

#include <nlohmann/json.hpp>

#include "core/store/library/forms.h"

namespace qm::app {

json::Json write_form(const Form& form) {
  json::Json out = json::Json::object();
  out["id"] = id_text(form.id);
  out["name"] = form.name;
  out["places"] = places_json(form.places);
  json::Json fields = json::Json::array();
  for (const auto& slot : form.fields) fields.push_back(slot ? json::Json(id_text(*slot)) : json::Json());
  out["fields"] = std::move(fields);
  return out;
}

}  // namespace qm::app
