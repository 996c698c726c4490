#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "os/system_errors.h"

namespace qm::os {

// CoWaitForMultipleHandles ran out of time.
inline constexpr std::int32_t kRpcSCallPending = static_cast<std::int32_t>(0x80010115u);

// ClipboardHistoryItemsResultStatus.
inline constexpr std::int32_t kHistoryItemsSuccess = 0;
inline constexpr std::int32_t kHistoryItemsAccessDenied = 1;
inline constexpr std::int32_t kHistoryItemsDisabled = 2;

// StandardDataFormats' names, as DataPackageView.Contains takes them.
inline constexpr std::string_view kStandardText = "Text";
inline constexpr std::string_view kStandardHtml = "HTML Format";
inline constexpr std::string_view kStandardRtf = "Rich Text Format";
inline constexpr std::string_view kStandardBitmap = "Bitmap";

// An asynchronous operation of the runtime: IAsyncInfo's status (AsyncStatus, os/async_operation.h)
// and cancel, its one completion handler (called once it ended, at once when it already has; on
// whatever thread ends it), and GetResults.
template <typename T>
class RuntimeOperation {
 public:
  virtual ~RuntimeOperation() = default;
  virtual std::expected<std::uint32_t, std::int32_t> status() = 0;
  virtual std::expected<void, std::int32_t> set_completed(std::function<void()> handler) = 0;
  virtual std::expected<T, std::int32_t> get_results() = 0;
  virtual void cancel() = 0;
};
template <typename T>
using RuntimeCall = std::expected<std::shared_ptr<RuntimeOperation<T>>, std::int32_t>;

// An opened picture stream (IRandomAccessStream); only the decoder reads it.
class RandomAccessStream {
 public:
  virtual ~RandomAccessStream() = default;
};

// RandomAccessStreamReference, as DataPackageView.GetBitmapAsync gives it.
class StreamReference {
 public:
  virtual ~StreamReference() = default;
  virtual RuntimeCall<std::shared_ptr<RandomAccessStream>> open_read_async() = 0;
};

// BitmapDecoder over a stream: the first frame's size as decoded, and its pixels transformed
// (Rgba8, straight alpha, the default transform, EXIF orientation ignored, no colour management).
class BitmapDecoder {
 public:
  virtual ~BitmapDecoder() = default;
  virtual std::expected<std::uint32_t, std::int32_t> pixel_width() = 0;
  virtual std::expected<std::uint32_t, std::int32_t> pixel_height() = 0;
  // The pixel data, as PixelDataProvider.DetachPixelData hands it over.
  virtual RuntimeCall<Bytes> get_pixel_data_transformed_async() = 0;
};

// DataPackageView of one history item.
class DataPackageView {
 public:
  virtual ~DataPackageView() = default;
  virtual std::expected<bool, std::int32_t> contains(std::string_view standard_format) = 0;
  virtual RuntimeCall<std::u16string> get_text_async() = 0;
  virtual RuntimeCall<std::u16string> get_html_format_async() = 0;
  virtual RuntimeCall<std::u16string> get_rtf_async() = 0;
  virtual RuntimeCall<std::shared_ptr<StreamReference>> get_bitmap_async() = 0;
};

// ClipboardHistoryItem.
class HistoryItem {
 public:
  virtual ~HistoryItem() = default;
  virtual std::expected<std::u16string, std::int32_t> id() = 0;
  // 100-nanosecond ticks since 1601-01-01 UTC.
  virtual std::expected<std::int64_t, std::int32_t> timestamp() = 0;
  virtual std::expected<std::shared_ptr<DataPackageView>, std::int32_t> content() = 0;
};

// The walk over ClipboardHistoryItemsResult.Items (IIterator).
class HistoryItemIterator {
 public:
  virtual ~HistoryItemIterator() = default;
  virtual std::expected<bool, std::int32_t> has_current() = 0;
  virtual std::expected<std::shared_ptr<HistoryItem>, std::int32_t> current() = 0;
  virtual std::expected<bool, std::int32_t> move_next() = 0;
};

// ClipboardHistoryItemsResult.
class HistoryItemsResult {
 public:
  virtual ~HistoryItemsResult() = default;
  virtual std::expected<std::int32_t, std::int32_t> status() = 0;
  // Items, then First on it.
  virtual std::expected<std::shared_ptr<HistoryItemIterator>, std::int32_t> first_item() = 0;
};

// The system's clipboard history through the runtime's Clipboard class (its activation factory
// taken on first use), and the imaging classes that read its pictures. Objects of the runtime
// are made and used on the apartment worker that asked for them.
class ClipboardHistoryRuntime {
 public:
  virtual ~ClipboardHistoryRuntime() = default;
  // Clipboard.GetHistoryItemsAsync.
  virtual RuntimeCall<std::shared_ptr<HistoryItemsResult>> get_history_items_async() = 0;
  // Clipboard.ClearHistory: whether the system cleared it (pinned items stay).
  virtual std::expected<bool, std::int32_t> clear_history() = 0;
  // BitmapDecoder.CreateAsync.
  virtual RuntimeCall<std::shared_ptr<BitmapDecoder>> create_bitmap_decoder_async(
      std::shared_ptr<RandomAccessStream> stream) = 0;
};

}  // namespace qm::os
