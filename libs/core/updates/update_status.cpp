#include "core/updates/update_status.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"

namespace qm {

namespace {

std::string_view state_name(UpdateStatus::State state) {
  using S = UpdateStatus::State;
  switch (state) {
    case S::kOff: return "off";
    case S::kIdle: return "idle";
    case S::kChecking: return "checking";
    case S::kAvailable: return "available";
    case S::kDownloading: return "downloading";
    case S::kReady: return "ready";
    case S::kFailed: return "failed";
  }
  return "idle";
}

}  // namespace

json::Json update_status_json(const UpdateStatus& status) {
  using S = UpdateStatus::State;
  json::Json out = json::Json::object();
  out["state"] = state_name(status.state);
  switch (status.state) {
    case S::kChecking:
      if (status.startup) out["startup"] = true;
      break;
    case S::kDownloading:
      out["version"] = status.version;
      out["percent"] = status.percent;
      break;
    case S::kAvailable:
    case S::kReady:
      out["version"] = status.version;
      break;
    default:
      break;
  }
  return out;
}

std::string update_status_text(const UpdateStatus& status) { return json::write_compact(update_status_json(status)); }

std::string display_version(std::string_view version) {
  constexpr std::string_view kBeta = "-beta";
  constexpr std::string_view kPreview = "-preview.";
  if (version.ends_with(kBeta)) return std::string(version.substr(0, version.size() - kBeta.size()));
  const std::size_t at = version.rfind(kPreview);
  if (at != std::string_view::npos) {
    const std::string_view digits = version.substr(at + kPreview.size());
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(version.substr(0, at));
  }
  return std::string(version);
}

std::optional<std::string> update_tray_label(const UpdateStatus& status, bool english) {
  using S = UpdateStatus::State;
  switch (status.state) {
    case S::kAvailable:
      return english ? fmt::format("Download update {}", display_version(status.version))
                     : fmt::format("Update {} herunterladen", display_version(status.version));
    case S::kDownloading:
      return english ? fmt::format("Downloading update \u2026 {}%", status.percent)
                     : fmt::format("Update wird geladen \u2026 {} %", status.percent);
    case S::kReady:
      return english ? std::string("Restart to update") : std::string("Neu starten f\u00fcr das Update");
    default:
      return std::nullopt;
  }
}

}  // namespace qm
