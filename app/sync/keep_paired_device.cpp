#include "app/sync/keep_paired_device.h"

#include "app/shell/shell.h"
#include "app/sync/sync_view.h"
#include "base/clock.h"
#include "base/json/write.h"
#include "core/store/db/clip_database.h"
#include "sync_lan/node/session_rules.h"

namespace qm::app {

std::expected<void, std::string> keep_paired_device(const SyncServiceParts& parts, SyncLan& lan,
                                                    const sync_lan::PairedDevice& device) {
  const sync_protocol::DeviceInfo& info = device.info;
  const TimeMs now = parts.clock ? parts.clock->now_ms() : system_now_ms();
  PairedDevice row;
  row.id = info.id;
  row.public_key = device.public_key;
  row.shown = {info.name, info.os};
  row.kind_flag = info.kind == sync_protocol::DeviceKind::Mobile;
  row.paired_at = SyncTime{std::chrono::milliseconds{now}};
  if (!info.endpoint_id.empty()) row.endpoint_id = info.endpoint_id;
  row.relay_url = info.relay_url;
  std::optional<WakeHandleRow> wake;
  if (auto handle = sync_lan::wake_handle_of(info)) wake = WakeHandleRow{handle->id, handle->ring_secret};

  auto kept = keep_sync_device(*parts.store, row, wake);
  if (!kept) return std::unexpected(kept.error().text());
  if (!*kept) return std::unexpected(std::string(kAlreadyPaired));

  reload_paired_devices(*lan.paired_devices, *parts.store);
  sync_lan_log().info("sync: a device was paired");
  if (parts.shell) {
    try {
      (void)parts.shell->emit(EventTarget::all(), "sync:paired", json::Json{{"id", info.id}, {"name", info.name}});
    } catch (const std::exception&) {
      // The page learns of the device from the next "sync:changed" all the same.
    }
  }
  return {};
}

}  // namespace qm::app
