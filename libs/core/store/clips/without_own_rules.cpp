#include "core/store/clips/without_own_rules.h"

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"

namespace qm {

namespace {

constexpr std::string_view kCountWithoutOwnRules = "SELECT COUNT(*) FROM clips WHERE without_own_rules = 1";
constexpr std::string_view kResetWithoutOwnRules = "UPDATE clips SET without_own_rules = 0 WHERE without_own_rules = 1";

}  // namespace

std::expected<std::uint64_t, StoreError> count_without_own_rules(ClipDatabase& store) {
  auto locked = store.lock();
  return run_count(locked.db(), kCountWithoutOwnRules, {});
}

std::expected<std::uint64_t, StoreError> reset_without_own_rules(ClipDatabase& store) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto changed, run_changes(locked.db(), kResetWithoutOwnRules, {}));
  return static_cast<std::uint64_t>(changed);
}

}  // namespace qm
