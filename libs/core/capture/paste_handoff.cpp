#include "core/capture/paste_handoff.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/capture/app_names.h"
#include "core/capture/site_matching.h"
#include "core/settings/app_settings.h"
#include "core/store/clips/clip.h"

namespace qm {

namespace {

bool has_non_blank(const std::optional<std::string>& name) {
  return name && !trim_unicode(*name).empty();
}

int strictness(OptOutMode mode) {
  switch (mode) {
    case OptOutMode::None: return 0;
    case OptOutMode::HistoryAndCloud: return 2;
    case OptOutMode::CloudOnly: break;
  }
  return 1;
}

}  // namespace

bool is_known_app_name(const std::optional<std::string>& name) {
  return has_non_blank(name) && !equals_ascii_ci(trim_unicode(*name), "unknown");
}

OptOutMode paste_handoff_mode(const AppSettings& settings, const Clip* clip, bool readable) {
  const OptOutMode fallback = settings.clipboard_handoff ? OptOutMode::None : OptOutMode::CloudOnly;
  if (!readable) return OptOutMode::HistoryAndCloud;
  if (!clip) return fallback;
  if (clip->masked || (clip->source_site && site_matches_any(settings.excluded_sites, *clip->source_site)))
    return OptOutMode::HistoryAndCloud;
  const auto origin = static_cast<std::uint8_t>(clip->origin);
  if (origin == 1) return fallback;
  if ((origin == 2 || origin == 3) && !has_non_blank(clip->source_app) && !has_non_blank(clip->source_process))
    return fallback;
  if (!is_known_app_name(clip->source_app) && !is_known_app_name(clip->source_process))
    return OptOutMode::HistoryAndCloud;
  for (const auto& entry : settings.excluded_apps) {
    if (app_name_matches(entry.name, clip->source_app.value_or(""), clip->source_process)) return OptOutMode::HistoryAndCloud;
  }
  return fallback;
}

OptOutMode stricter_opt_out(OptOutMode a, OptOutMode b) { return strictness(a) >= strictness(b) ? a : b; }

}  // namespace qm
