#pragma once

// What the tasks of one run of sync share: the program's parts they reach, the node, the live
// session table and the per-device work. Made by the start and held by the running sync; the
// tasks hold it while they run, the service record only weakly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/sync/device_work.h"
#include "app/sync/sync_service.h"
#include "base/clock.h"
#include "core/sync/sync_relay.h"
#include "core/sync/sync_start.h"

namespace qm::app {

struct AppState;
struct CaptureRecord;

struct SyncRun {
  std::shared_ptr<SyncServiceParts> parts;
  std::weak_ptr<SyncLan> lan;
  std::shared_ptr<PairedDevices> paired;
  // Unset where the program has none (some tests): what needs them is skipped.
  std::shared_ptr<AppState> state;
  std::shared_ptr<CaptureRecord> capture;
  // The node itself, not its owner: a task that outlives the running sync does not keep the node
  // up, its sends fail once it is released.
  std::shared_ptr<sync_lan::SyncNode> node;
  std::string own_device_id;
  std::shared_ptr<SyncRelay> peers = std::make_shared<SyncRelay>();
  std::shared_ptr<DeviceWork> work = std::make_shared<DeviceWork>();

  // One change of the clips is worked out at a time, in the order they came; a change that
  // comes while one waits is covered by the waiting one.
  std::mutex changes_lock;
  std::atomic<bool> change_waiting{false};

  runtime::Runtime& runtime() const { return *parts->runtime; }
  TimeMs now() const;
  // The limits in force, from fresh settings and the policy.
  OfferLimits offer_limits() const;
  // "sync:changed" with the page's view; nothing without a shell or once the record is gone.
  void emit_sync_changed() const;
};

}  // namespace qm::app
