#include "app/commands/library/collection_set_places.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask collection_set_places(Call& call) {
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto places = call.required("places", read_collection_places);
  if (!places) co_return std::unexpected(std::move(places.error()));
  auto id = parse_id_argument("collection", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] {
    request_place_icons(app, *places);  // before the store work, outside its lock
    return set_collection_places(*app.store, *id, *places);
  };
  auto stored = co_await runtime::blocking(call.runtime(), run);
  if (!stored) co_return task_failed(stored.error());
  if (!*stored) co_return std::unexpected(stored->error().text());
  if (**stored) emit_library_changed(call.app(), false, true);
  co_return **stored;
}

}  // namespace qm::app
