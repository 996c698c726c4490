#include "app/windows/notice/toast.h"

#include "app/capture/discard_notice.h"
#include "base/json/write.h"

namespace qm::app {

std::shared_ptr<const json::Json> toast_args(json::Json object) {
  return std::make_shared<const json::Json>(std::move(object));
}

json::Json serialize_settings_link(const SettingsLink& link) {
  json::Json out = json::Json::object();
  out["section"] = kSettingsSectionNames[static_cast<std::size_t>(link.section)];
  if (link.intent) out["intent"] = kSettingsIntentNames[static_cast<std::size_t>(*link.intent)];
  if (link.browser) out["browser"] = *link.browser;
  return out;
}

json::Json serialize_toast(const Toast& toast) {
  json::Json out = json::Json::object();
  out["key"] = toast.key;
  if (toast.args) out["args"] = *toast.args;
  if (toast.settings_link) out["settingsLink"] = serialize_settings_link(*toast.settings_link);
  if (toast.action_label) out["actionLabel"] = *toast.action_label;
  if (toast.put_back) out["putBack"] = *toast.put_back;
  return out;
}

bool toast_has_action(const Toast& toast) {
  return toast.settings_link || toast.put_back || toast.key == "toast.hotkeyConflict";
}

Toast discarded_clip_toast(const DiscardNotice& notice) {
  auto privacy = [](SettingsIntent intent) { return SettingsLink{ToastSection::Privacy, intent, std::nullopt}; };
  const std::string& app = notice.source;
  switch (notice.kind) {
    case RefusalKind::MarkedPrivate:
      if (app.empty()) return {"toast.discardedMarkedPrivate", nullptr, privacy(SettingsIntent::ShowMarkedPrivate)};
      return {"toast.discardedMarkedPrivateBy", toast_args({{"app", app}}), privacy(SettingsIntent::ShowMarkedPrivate)};
    case RefusalKind::ExcludedApp:
      return {"toast.discardedExcludedApp", toast_args({{"app", app}}), privacy(SettingsIntent::ShowExcludedApps)};
    case RefusalKind::ExcludedSite:
      if (app.empty())
        return {"toast.discardedExcludedSiteUnnamed", nullptr, privacy(SettingsIntent::ShowExcludedSites)};
      return {"toast.discardedExcludedSite", toast_args({{"app", app}}), privacy(SettingsIntent::ShowExcludedSites)};
    case RefusalKind::Rule:
      if (!notice.rule) return {"toast.discardedRuleUnnamed", nullptr, privacy(SettingsIntent::ShowRules)};
      return {"toast.discardedRule", toast_args({{"rule", *notice.rule}}), privacy(SettingsIntent::ShowRules)};
    case RefusalKind::TooLarge: break;
  }
  return {"toast.discardedTooLarge"};
}

}  // namespace qm::app
