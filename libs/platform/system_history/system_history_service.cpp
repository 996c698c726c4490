#include "platform/system_history/system_history_service.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/log.h"
#include "base/utf16.h"
#include "core/pictures/encode_png.h"
#include "os/async_operation.h"
#include "os/clipboard_history.h"
#include "os/com.h"
#include "os/kernel_events.h"
#include "os/system_errors.h"
#include "platform/pinned_clipboard/pinned_clipboard.h"
#include "platform/sta/sta_thread.h"
#include "platform/system_history/history_service_adapters.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

log::Logger& history_log() { return log::get("quillmere_platform_windows::system_history"); }

constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;

// A failed runtime step: its HRESULT and, for the program's own failures, its message.
struct StepError {
  std::int32_t code = os::kEFail;
  std::string message;
  std::string text() const {
    if (message.empty()) return os::hresult_text(code);
    return fmt::format("{} (0x{:08X})", message, static_cast<std::uint32_t>(code));
  }
};
template <typename T>
using Step = std::expected<T, StepError>;

StepError from_hresult(std::int32_t code) { return {code, {}}; }

// The completion event, closed once both the handler and the waiter let go of it.
struct CompletionEvent {
  os::KernelEvents& events;
  os::Handle handle = 0;
  ~CompletionEvent() {
    if (handle) (void)events.close_handle(handle);
  }
};

// Waits for one operation of the runtime: at most the step's time, serving the apartment's calls
// and messages meanwhile; one that runs over is cancelled.
template <typename T>
Step<T> await_operation(const SystemHistorySystem& system, os::RuntimeCall<T> call) {
  QM_TRY(call, from_hresult);
  os::RuntimeOperation<T>& operation = **call;
  QM_ASSIGN_OR_RETURN(const auto status, operation.status(), from_hresult);
  if (status == os::kAsyncStarted) {
    QM_ASSIGN_OR_RETURN(const auto made, system.events.create_event(true, false), [](auto last_error) {
      return from_hresult(hresult_from_last_error(static_cast<std::int32_t>(last_error)));
    });
    auto event = std::make_shared<CompletionEvent>(system.events, made);
    QM_TRY(operation.set_completed([event] { (void)event->events.set_event(event->handle); }), from_hresult);
    const os::Handle handles[] = {event->handle};
    auto waited = system.com.co_wait_for_multiple_handles(os::kCowaitDispatchCalls | os::kCowaitDispatchWindowMessages,
                                                         kRuntimeStepTimeoutMs, handles);
    if (!waited) {
      if (waited.error() == os::kRpcSCallPending) {
        operation.cancel();
        return std::unexpected(StepError{os::kEFail, "the Windows operation did not finish in time"});
      }
      return std::unexpected(from_hresult(waited.error()));
    }
  }
  QM_ASSIGN_OR_RETURN(auto results, operation.get_results(), from_hresult);
  return results;
}

Bytes utf8_bytes(const std::u16string& text) {
  const std::string utf8 = utf8_from_utf16(text);
  return Bytes(utf8.begin(), utf8.end());
}

Step<Bytes> read_history_item_picture(const SystemHistorySystem& system, os::DataPackageView& view) {
  QM_ASSIGN_OR_RETURN(auto reference, await_operation(system, view.get_bitmap_async()));
  QM_ASSIGN_OR_RETURN(auto stream, await_operation(system, reference->open_read_async()));
  QM_ASSIGN_OR_RETURN(auto decoder, await_operation(system, system.runtime.create_bitmap_decoder_async(stream)));
  QM_ASSIGN_OR_RETURN(const auto width, decoder->pixel_width(), from_hresult);
  QM_ASSIGN_OR_RETURN(const auto height, decoder->pixel_height(), from_hresult);
  if (static_cast<std::uint64_t>(width) * height > kMostHistoryPicturePixels)
    return std::unexpected(StepError{os::kEFail, "the picture is larger than Quillmere keeps"});
  QM_ASSIGN_OR_RETURN(Bytes rgba, await_operation(system, decoder->get_pixel_data_transformed_async()));
  // A picture that leaves its alpha channel at zero is shown opaque.
  bool transparent = true;
  for (std::size_t i = 3; i < rgba.size() && transparent; i += 4) transparent = rgba[i] == 0;
  if (transparent)
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  auto png = encode_png(width, height, rgba);
  if (!png) return std::unexpected(StepError{os::kEFail, "the picture could not be encoded as PNG"});
  return std::move(*png);
}

// One item as an entry; none for an item without text and bitmap, which is left out silently.
Step<std::optional<HistoryEntry>> read_item(const SystemHistorySystem& system, os::HistoryItem& item) {
  QM_ASSIGN_OR_RETURN(auto content, item.content(), from_hresult);
  os::DataPackageView& view = *content;
  QM_ASSIGN_OR_RETURN(auto ticks, item.timestamp(), from_hresult);
  HistoryEntry entry;
  entry.copied_at = history_timestamp_time(ticks);
  QM_ASSIGN_OR_RETURN(auto has_text, view.contains(os::kStandardText), from_hresult);
  if (has_text) {
    QM_ASSIGN_OR_RETURN(const auto text, await_operation(system, view.get_text_async()));
    if (!text.empty()) {
      entry.text = utf8_from_utf16(text);
      RichParts rich;
      QM_ASSIGN_OR_RETURN(auto has_html, view.contains(os::kStandardHtml), from_hresult);
      if (has_html) {
        QM_ASSIGN_OR_RETURN(const auto html, await_operation(system, view.get_html_format_async()));
        rich.html = utf8_bytes(html);
      }
      QM_ASSIGN_OR_RETURN(auto has_rtf, view.contains(os::kStandardRtf), from_hresult);
      if (has_rtf) {
        QM_ASSIGN_OR_RETURN(const auto rtf, await_operation(system, view.get_rtf_async()));
        rich.rtf = utf8_bytes(rtf);
      }
      if (!rich.empty()) entry.rich = std::move(rich);
    }
  }
  if (!entry.text) {
    QM_ASSIGN_OR_RETURN(auto has_bitmap, view.contains(os::kStandardBitmap), from_hresult);
    if (!has_bitmap) return std::optional<HistoryEntry>();
    QM_ASSIGN_OR_RETURN(entry.picture, read_history_item_picture(system, view));
  }
  QM_ASSIGN_OR_RETURN(const auto id, item.id(), from_hresult);
  entry.id = utf8_from_utf16(id);
  return std::optional<HistoryEntry>(std::move(entry));
}

std::expected<HistoryListing, HistoryError> read_windows_history_items(const SystemHistorySystem& system) {
  auto listed = await_operation(system, system.runtime.get_history_items_async());
  if (!listed) {
    history_log().warn("the Windows clipboard history could not be read: {}", listed.error().text());
    return std::unexpected(HistoryError::failed(listed.error().text()));
  }
  auto status = (*listed)->status();
  if (!status) {
    const std::string text = os::hresult_text(status.error());
    history_log().warn("the Windows clipboard history could not be read: {}", text);
    return std::unexpected(HistoryError::failed(text));
  }
  if (*status == os::kHistoryItemsAccessDenied) return std::unexpected(HistoryError{HistoryError::Denied{}});
  if (*status == os::kHistoryItemsDisabled) return std::unexpected(HistoryError{HistoryError::Disabled{}});
  if (*status != os::kHistoryItemsSuccess)
    return std::unexpected(HistoryError::failed(fmt::format("status {}", *status)));
  QM_ASSIGN_OR_RETURN(auto walk, (*listed)->first_item(),
                      [](std::int32_t code) { return HistoryError::failed(os::hresult_text(code)); });
  HistoryListing listing;
  for (;;) {
    auto has = walk->has_current();
    if (!has) ++listing.left_out;
    if (!has || !*has) break;
    auto current = walk->current();
    if (!current) {
      ++listing.left_out;
      break;
    }
    auto entry = read_item(system, **current);
    if (!entry) {
      history_log().warn("a clipboard history entry could not be read: {}", entry.error().text());
      ++listing.left_out;
    } else if (*entry) {
      listing.entries.push_back(std::move(**entry));
    } else {
      ++listing.left_out;
    }
    auto next = walk->move_next();
    if (!next) ++listing.left_out;
    if (!next || !*next) break;
  }
  return listing;
}

HistoryError no_worker() { return HistoryError::failed("the STA thread could not run the job"); }

}  // namespace

UtcTime history_timestamp_time(std::int64_t ticks) {
  using namespace std::chrono;
  // Ticks since 1970, floored to seconds and nanoseconds; the time must fit in nanoseconds.
  if (ticks < std::numeric_limits<std::int64_t>::min() + kTicksTo1970) return UtcTime{};
  const std::int64_t since = ticks - kTicksTo1970;
  const std::int64_t secs = since >= 0 ? since / 10'000'000 : -((-since + 9'999'999) / 10'000'000);
  const std::int64_t rest = since - secs * 10'000'000;
  constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (secs > kMostSeconds || secs < -kMostSeconds) return UtcTime{};
  return UtcTime(seconds(secs) + nanoseconds(rest * 100));
}

SystemHistoryService::SystemHistoryService(std::shared_ptr<ClipPlatform> clipboard, SystemHistorySystem system)
    : clipboard_(std::move(clipboard)), system_(system), sta_(std::make_unique<StaThread>(system.threads, system.com)) {}

SystemHistoryService::~SystemHistoryService() = default;

std::expected<HistoryListing, HistoryError> SystemHistoryService::windows_history_read() {
  auto answer = call_on_sta(*sta_, [this] { return read_windows_history_items(system_); });
  if (!answer) return std::unexpected(no_worker());
  return std::move(*answer);
}

std::expected<void, HistoryError> SystemHistoryService::windows_history_clear() {
  auto answer = call_on_sta(*sta_, [this]() -> std::expected<void, HistoryError> {
    QM_ASSIGN_OR_RETURN(const bool cleared, system_.runtime.clear_history(),
                        [](std::int32_t code) { return HistoryError::failed(os::hresult_text(code)); });
    if (!cleared) return std::unexpected(HistoryError::failed("Windows did not clear the clipboard history"));
    return {};
  });
  if (!answer) return std::unexpected(no_worker());
  return *answer;
}

std::expected<void, HistoryError> SystemHistoryService::write_history_entry(const HistoryEntry& entry) {
  QM_TRY(history_service_write_entry(*clipboard_, entry), HistoryError::failed);
  return {};
}

std::optional<ClipboardSnapshot> SystemHistoryService::read_clipboard_snapshot() {
  return history_service_read_item(*clipboard_);
}

std::expected<void, HistoryError> SystemHistoryService::restore_clipboard_snapshot(const ClipboardSnapshot& snapshot) {
  QM_TRY(clipboard_->write_clipboard_content(snapshot),
         [](const PlatformError& error) { return HistoryError::failed(platform_error_text(error)); });
  return {};
}

std::vector<HistoryEntry> SystemHistoryService::windows_history_pinned() {
  return platform::windows_history_pinned(system_.protect);
}

}  // namespace qm::platform
