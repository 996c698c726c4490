#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "os/clipboard_history.h"

namespace qm::os {

class DesktopClock;
class SimulatedClipboard;
class SimulatedRegistry;

// The steps of the runtime's history calls whose next outcomes a test can choose.
enum class HistoryStep {
  kList,         // GetHistoryItemsAsync (the call; its activation factory with it)
  kListResults,  // the listing's GetResults
  kItems,        // Items and First
  kMoveNext,     // the walk's MoveNext
  kClear,        // ClearHistory
  kContent,      // an item's Content
  kText,         // GetTextAsync
  kHtml,         // GetHtmlFormatAsync
  kRtf,          // GetRtfAsync
  kBitmap,       // GetBitmapAsync
  kOpenStream,   // OpenReadAsync
  kDecoder,      // BitmapDecoder.CreateAsync
  kPixels,       // GetPixelDataTransformedAsync
};

// The runtime's view of the simulated clipboard's history. The listing follows the user's switch
// in the registry ("EnableClipboardHistory" under the user's "Software\Microsoft\Clipboard",
// unless the machine's policy "AllowClipboardHistory" decides): off, it answers status 2. Items
// offer text (CF_UNICODETEXT or CF_TEXT), "HTML Format", "Rich Text Format" and a bitmap
// (CF_DIBV5 or CF_DIB of 24 or 32 bits). Every asynchronous step takes the latency a test set of
// the desktop's time, once the program waits for it; a hung one never ends until cancelled.
class SimulatedClipboardHistory final : public ClipboardHistoryRuntime {
 public:
  SimulatedClipboardHistory(SimulatedClipboard& clipboard, SimulatedRegistry& registry, DesktopClock& clock);
  ~SimulatedClipboardHistory() override;

  RuntimeCall<std::shared_ptr<HistoryItemsResult>> get_history_items_async() override;
  std::expected<bool, std::int32_t> clear_history() override;
  RuntimeCall<std::shared_ptr<BitmapDecoder>> create_bitmap_decoder_async(
      std::shared_ptr<RandomAccessStream> stream) override;

  // The next `times` uses of the step fail with `hresult` (for asynchronous steps: the
  // operation ends with it).
  void fail_next(HistoryStep step, std::int32_t hresult, int times = 1);
  // The next `times` asynchronous operations of the step never end by themselves.
  void hang_next(HistoryStep step, int times = 1);
  void set_latency(std::chrono::milliseconds latency);
  // A status the listing answers whatever the switch says (1 denied, 2 off, or any other).
  void set_listing_status(std::optional<std::int32_t> status);
  // ClearHistory answers false and clears nothing.
  void set_clear_refused(bool refused);
  // Operations the program cancelled so far, and GetHistoryItemsAsync calls made.
  std::size_t cancelled() const;
  std::size_t listings() const { return listings_.load(); }

  struct Shared;

 private:
  SimulatedClipboard& clipboard_;
  SimulatedRegistry& registry_;
  std::shared_ptr<Shared> shared_;
  std::atomic<std::size_t> listings_{0};
};

}  // namespace qm::os
