#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "core/capture/rule_pattern.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask privacy_rule_check(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string pattern, call.required<std::string>("pattern"));
  auto run = [&]() -> json::Json {
    const auto problem = check_rule_pattern(pattern);
    return problem ? json::Json(rule_pattern_problem_name(*problem)) : json::Json(nullptr);
  };
  QM_CO_ASSIGN_OR_RETURN(json::Json answer, co_await runtime::blocking(call.runtime(), run));
  co_return answer;
}

}  // namespace qm::app
