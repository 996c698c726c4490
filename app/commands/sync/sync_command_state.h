#pragma once

// What every sync command stands on, and the course the four setting commands share.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/call.h"

#include "core/policy/policy_reader.h"
#include "core/sync/sync_folders.h"

namespace qm {
struct AppSettings;
}  // namespace qm

namespace qm::app {

struct AppState;
struct SyncLan;
struct SyncServiceParts;

struct SyncCommandState {
  std::shared_ptr<AppState> app;
  std::shared_ptr<SyncLan> lan;
  std::shared_ptr<SyncServiceParts> parts;     // `sync_call_of`'s
  std::shared_ptr<const PolicyReader> policy;  // never null: no policy is a policy that sets nothing

  AppSettings settings() const;
};

std::expected<SyncCommandState, std::string> sync_command_state(Call& call);

// The view as it is now, as the command's answer.
CommandResult answer_view(const SyncCommandState& state);
// "sync:changed" with a view built for it, then the view answered.
CommandResult changed_view(const Call& call, const SyncCommandState& state);

// The setting commands' common course: refused while the policy disables sync; `refusal` (none
// to go on) before anything changes; `change` saved into the whole record even when it changes
// nothing, then "settings:changed". The error is the refusal or the settings store's text.
std::expected<void, std::string> save_sync_setting(const Call& call, const SyncCommandState& state,
                                                   const std::function<std::optional<std::string>()>& refusal,
                                                   const std::function<void(AppSettings&)>& change);

// The folder commands' common course: the kind's folder stored (none: the default), then
// "settings:changed".
std::expected<void, std::string> store_receive_folder(const Call& call, const SyncCommandState& state, FolderKind kind,
                                                      std::optional<std::string> folder);

// A switch of what phones are offered (`field`), refused while the policy value `locked_by` is
// set, whether on or off; then the offer limits brought up to date and the view answered.
CommandResult set_phone_switch(Call& call, PolicyValueName locked_by, std::string_view label,
                               bool AppSettings::*field);

// The refusals of the filter settings, with the setting's label.
std::string managed_by_organization(std::string_view label);
std::string not_one_of_the_choices(std::string_view label);

}  // namespace qm::app
