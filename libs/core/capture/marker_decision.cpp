#include "core/capture/marker_decision.h"

#include <array>
#include <string_view>

#include "base/ascii.h"
#include "core/capture/app_names.h"
#include "core/clipboard/clipboard_snapshot.h"

namespace qm {
namespace {

struct MarkerFormat {
  std::string_view name;
  SkipReason reason;
};

constexpr std::array<MarkerFormat, 4> kMarkerFormats = {{
    {"Clipboard Viewer Ignore", SkipReason::ViewerIgnore},
    {"ExcludeClipboardContentFromMonitorProcessing", SkipReason::ExcludeFromMonitor},
    {"org.nspasteboard.ConcealedType", SkipReason::Concealed},
    {"com.agilebits.onepassword", SkipReason::Concealed},
}};
constexpr std::string_view kHistoryOptOutFormat = "CanIncludeInClipboardHistory";
// Screen-clipping tools mark their pictures not-for-history; those pictures are still wanted.
constexpr std::array<std::string_view, 3> kScreenClippers = {"snippingtool", "screensketch", "ScreenClippingHost"};

bool is_screen_clipping(const ClipboardSnapshot& snapshot) {
  if (!snapshot.picture || (snapshot.text && !snapshot.text->empty())) return false;
  if (snapshot.files && !snapshot.files->empty()) return false;
  if (!snapshot.source_app) return false;
  const std::string_view process = bare_program_name(snapshot.source_app->process_name);
  for (std::string_view clipper : kScreenClippers) {
    if (equals_ascii_ci(process, clipper)) return true;
  }
  return false;
}

}  // namespace

std::optional<MarkerFound> marker_decision(const ClipboardSnapshot& snapshot) {
  for (const MarkerFormat& marker : kMarkerFormats) {
    for (const std::string& format : snapshot.formats) {
      if (equals_ascii_ci(format, marker.name)) return MarkerFound{marker.reason, std::string(marker.name)};
    }
  }
  if (snapshot.history_allowed || is_screen_clipping(snapshot)) return std::nullopt;
  return MarkerFound{SkipReason::HistoryOptOut, std::string(kHistoryOptOutFormat)};
}

}  // namespace qm
