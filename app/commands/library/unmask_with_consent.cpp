#include "app/commands/library/unmask_with_consent.h"

#include <fmt/format.h>

#include "app/dispatch/handlers.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/masking.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

std::string unmask_prompt_text(const std::optional<std::string>& title, bool english) {
  if (english)
    return title ? fmt::format("Quillmere wants to unmask \u201c{}\u201d.", *title) : "Quillmere wants to unmask a clip.";
  return title ? fmt::format("Quillmere m\u00f6chte die Zensierung von \u201e{}\u201c aufheben.", *title)
               : "Quillmere m\u00f6chte die Zensierung eines Clips aufheben.";
}

std::expected<UnmaskStatus, std::string> unmask_with_consent(const AppState& state, const Id& clip,
                                                             std::optional<std::uint64_t> owner) {
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> found, state.store->get_clip(clip), error_text);
  if (!found) return std::unexpected(std::string("clip not found"));
  if (!found->masked) return UnmaskStatus::NotMasked;

  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const std::string message = unmask_prompt_text(found->title, settings.language == UiLanguage::En);
  const platform::ConsentOutcome answer =
      state.verify_user_presence ? state.verify_user_presence(owner, message) : platform::ConsentOutcome::kFailed;
  if (answer == platform::ConsentOutcome::kDeclined) return UnmaskStatus::Declined;
  if (answer != platform::ConsentOutcome::kConfirmed) return UnmaskStatus::Unavailable;

  // No lock spans the prompt: the store's own answer decides.
  QM_ASSIGN_OR_RETURN(const bool lifted, unmask_clip(*state.store, clip), error_text);
  return lifted ? UnmaskStatus::Unmasked : UnmaskStatus::NotMasked;
}

}  // namespace qm::app
