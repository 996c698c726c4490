#include "os/simulated/simulated_clipboard_history.h"

#include "base/utf16.h"
#include "os/async_operation.h"
#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/registry.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_registry.h"

namespace qm::os {

namespace {

constexpr std::int32_t kEIllegalMethodCall = static_cast<std::int32_t>(0x8000000Eu);
// WINCODEC_ERR_BADIMAGE: the decoder cannot read the picture.
constexpr std::int32_t kWincodecBadImage = static_cast<std::int32_t>(0x88982F60u);

}  // namespace

struct SimulatedClipboardHistory::Shared {
  explicit Shared(DesktopClock& c) : clock(c) {}

  DesktopClock& clock;
  std::mutex mutex;
  std::map<HistoryStep, std::pair<std::int32_t, int>> failures;
  std::map<HistoryStep, int> hangs;
  std::chrono::milliseconds latency{0};
  std::optional<std::int32_t> listing_status;
  bool clear_refused = false;
  std::atomic<std::size_t> cancelled{0};

  std::optional<std::int32_t> failure(HistoryStep step) {
    std::lock_guard lock(mutex);
    auto it = failures.find(step);
    if (it == failures.end()) return std::nullopt;
    const std::int32_t hr = it->second.first;
    if (--it->second.second <= 0) failures.erase(it);
    return hr;
  }
  bool hangs_now(HistoryStep step) {
    std::lock_guard lock(mutex);
    auto it = hangs.find(step);
    if (it == hangs.end()) return false;
    if (--it->second <= 0) hangs.erase(it);
    return true;
  }
  std::chrono::milliseconds current_latency() {
    std::lock_guard lock(mutex);
    return latency;
  }
};

namespace {

using Shared = SimulatedClipboardHistory::Shared;

// One asynchronous operation with its outcome decided when it was started.
template <typename T>
class SimulatedOperation final : public RuntimeOperation<T> {
 public:
  SimulatedOperation(std::shared_ptr<Shared> shared, std::expected<T, std::int32_t> outcome, bool hangs)
      : shared_(std::move(shared)), outcome_(std::move(outcome)), hangs_(hangs),
        latency_(shared_->current_latency()), done_(!hangs && latency_.count() == 0) {}

  std::expected<std::uint32_t, std::int32_t> status() override {
    std::lock_guard lock(mutex_);
    if (cancelled_) return kAsyncCanceled;
    if (!done_) return kAsyncStarted;
    return outcome_ ? kAsyncCompleted : kAsyncError;
  }
  std::expected<void, std::int32_t> set_completed(std::function<void()> handler) override {
    {
      std::lock_guard lock(mutex_);
      if (hangs_ || cancelled_) return {};  // ends only when cancelled, and then calls nobody
    }
    if (!done_) shared_->clock.sleep_for(latency_);
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    handler();
    return {};
  }
  std::expected<T, std::int32_t> get_results() override {
    std::lock_guard lock(mutex_);
    if (!done_ || cancelled_) return std::unexpected(kEIllegalMethodCall);
    return outcome_;
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    if (done_ || cancelled_) return;
    cancelled_ = true;
    ++shared_->cancelled;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::expected<T, std::int32_t> outcome_;
  const bool hangs_;
  const std::chrono::milliseconds latency_;
  std::mutex mutex_;
  bool done_;
  bool cancelled_ = false;
};

template <typename T>
RuntimeCall<T> start(const std::shared_ptr<Shared>& shared, HistoryStep step,
                     const std::function<std::expected<T, std::int32_t>()>& outcome) {
  const bool hangs = shared->hangs_now(step);
  return std::shared_ptr<RuntimeOperation<T>>(std::make_shared<SimulatedOperation<T>>(shared, outcome(), hangs));
}

// Failing steps answer the HRESULT the test asked for.
template <typename T>
RuntimeCall<T> start_or_fail(const std::shared_ptr<Shared>& shared, HistoryStep step,
                             const std::function<std::expected<T, std::int32_t>()>& outcome) {
  if (auto hr = shared->failure(step)) {
    std::expected<T, std::int32_t> failed = std::unexpected(*hr);
    return std::shared_ptr<RuntimeOperation<T>>(
        std::make_shared<SimulatedOperation<T>>(shared, std::move(failed), shared->hangs_now(step)));
  }
  return start<T>(shared, step, outcome);
}

const ClipboardData* find_format(const ClipboardHistoryItem& item, std::uint32_t format, std::string_view name) {
  for (const ClipboardData& data : item.formats) {
    if (format != 0 && data.format == format) return &data;
    if (!name.empty() && data.name == name) return &data;
  }
  return nullptr;
}

std::u16string utf16_up_to_zero(const Bytes& bytes) {
  const std::u16string units = utf16_from_le_bytes(bytes);
  return std::u16string(up_to_first_zero(units));
}

std::u16string utf8_text_up_to_zero(const Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return utf16_from_utf8(text);
}

std::u16string ansi_text(const Bytes& bytes) {
  std::u16string out;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    out.push_back(static_cast<char16_t>(b));
  }
  return out;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class SimulatedStream final : public RandomAccessStream {
 public:
  explicit SimulatedStream(Bytes dib) : dib(std::move(dib)) {}
  Bytes dib;
};

class SimulatedStreamReference final : public StreamReference {
 public:
  SimulatedStreamReference(std::shared_ptr<Shared> shared, Bytes dib) : shared_(std::move(shared)), dib_(std::move(dib)) {}
  RuntimeCall<std::shared_ptr<RandomAccessStream>> open_read_async() override {
    return start_or_fail<std::shared_ptr<RandomAccessStream>>(
        shared_, HistoryStep::kOpenStream,
        [this]() -> std::expected<std::shared_ptr<RandomAccessStream>, std::int32_t> {
          return std::make_shared<SimulatedStream>(dib_);
        });
  }

 private:
  std::shared_ptr<Shared> shared_;
  Bytes dib_;
};

// A device-independent bitmap's header read as the decoder reads it; its pixels on request.
class SimulatedDecoder final : public BitmapDecoder {
 public:
  SimulatedDecoder(std::shared_ptr<Shared> shared, Bytes dib, std::uint32_t width, std::uint32_t height)
      : shared_(std::move(shared)), dib_(std::move(dib)), width_(width), height_(height) {}

  std::expected<std::uint32_t, std::int32_t> pixel_width() override { return width_; }
  std::expected<std::uint32_t, std::int32_t> pixel_height() override { return height_; }
  RuntimeCall<Bytes> get_pixel_data_transformed_async() override {
    return start_or_fail<Bytes>(shared_, HistoryStep::kPixels, [this] { return pixels(); });
  }

 private:
  std::expected<Bytes, std::int32_t> pixels() const {
    const std::uint32_t header = le32(dib_, 0);
    const bool top_down = static_cast<std::int32_t>(le32(dib_, 8)) < 0;
    const std::uint32_t bits = dib_[14] | dib_[15] << 8;
    const std::uint32_t compression = le32(dib_, 16);
    const std::size_t masks = (compression == 3 && header == 40) ? 12 : 0;
    const std::size_t stride = (static_cast<std::size_t>(width_) * bits + 31) / 32 * 4;
    const std::size_t start = header + masks;
    if (dib_.size() < start + stride * height_) return std::unexpected(kWincodecBadImage);
    Bytes rgba(static_cast<std::size_t>(width_) * height_ * 4);
    for (std::uint32_t y = 0; y < height_; ++y) {
      const std::size_t row = start + stride * (top_down ? y : height_ - 1 - y);
      for (std::uint32_t x = 0; x < width_; ++x) {
        const std::uint8_t* p = dib_.data() + row + static_cast<std::size_t>(x) * (bits / 8);
        std::uint8_t* q = rgba.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = bits == 32 ? p[3] : 255;
      }
    }
    return rgba;
  }

  std::shared_ptr<Shared> shared_;
  Bytes dib_;
  std::uint32_t width_;
  std::uint32_t height_;
};

class SimulatedView final : public DataPackageView {
 public:
  SimulatedView(std::shared_ptr<Shared> shared, ClipboardHistoryItem item) : shared_(std::move(shared)), item_(std::move(item)) {}

  std::expected<bool, std::int32_t> contains(std::string_view format) override {
    if (format == kStandardText) return text() != nullptr;
    if (format == kStandardHtml) return find_format(item_, 0, "HTML Format") != nullptr;
    if (format == kStandardRtf) return find_format(item_, 0, "Rich Text Format") != nullptr;
    if (format == kStandardBitmap) return bitmap() != nullptr;
    return false;
  }
  RuntimeCall<std::u16string> get_text_async() override {
    return start_or_fail<std::u16string>(shared_, HistoryStep::kText, [this]() -> std::expected<std::u16string, std::int32_t> {
      const ClipboardData* data = text();
      if (!data) return std::unexpected(kEFail);
      return data->format == kCfUnicodeText ? utf16_up_to_zero(data->bytes) : ansi_text(data->bytes);
    });
  }
  RuntimeCall<std::u16string> get_html_format_async() override { return named_text(HistoryStep::kHtml, "HTML Format"); }
  RuntimeCall<std::u16string> get_rtf_async() override { return named_text(HistoryStep::kRtf, "Rich Text Format"); }
  RuntimeCall<std::shared_ptr<StreamReference>> get_bitmap_async() override {
    return start_or_fail<std::shared_ptr<StreamReference>>(
        shared_, HistoryStep::kBitmap, [this]() -> std::expected<std::shared_ptr<StreamReference>, std::int32_t> {
          const ClipboardData* data = bitmap();
          if (!data) return std::unexpected(kEFail);
          return std::make_shared<SimulatedStreamReference>(shared_, data->bytes);
        });
  }

 private:
  const ClipboardData* text() const {
    if (auto* wide = find_format(item_, kCfUnicodeText, "")) return wide;
    return find_format(item_, kCfText, "");
  }
  const ClipboardData* bitmap() const {
    if (auto* v5 = find_format(item_, kCfDibV5, "")) return v5;
    return find_format(item_, kCfDib, "");
  }
  RuntimeCall<std::u16string> named_text(HistoryStep step, std::string_view name) {
    return start_or_fail<std::u16string>(shared_, step, [this, name]() -> std::expected<std::u16string, std::int32_t> {
      const ClipboardData* data = find_format(item_, 0, name);
      if (!data) return std::unexpected(kEFail);
      return utf8_text_up_to_zero(data->bytes);
    });
  }

  std::shared_ptr<Shared> shared_;
  ClipboardHistoryItem item_;
};

class SimulatedItem final : public HistoryItem {
 public:
  SimulatedItem(std::shared_ptr<Shared> shared, ClipboardHistoryItem item) : shared_(std::move(shared)), item_(std::move(item)) {}
  std::expected<std::u16string, std::int32_t> id() override { return utf16_from_utf8(item_.id); }
  std::expected<std::int64_t, std::int32_t> timestamp() override { return item_.timestamp; }
  std::expected<std::shared_ptr<DataPackageView>, std::int32_t> content() override {
    if (auto hr = shared_->failure(HistoryStep::kContent)) return std::unexpected(*hr);
    return std::make_shared<SimulatedView>(shared_, item_);
  }

 private:
  std::shared_ptr<Shared> shared_;
  ClipboardHistoryItem item_;
};

class SimulatedIterator final : public HistoryItemIterator {
 public:
  SimulatedIterator(std::shared_ptr<Shared> shared, std::vector<ClipboardHistoryItem> items)
      : shared_(std::move(shared)), items_(std::move(items)) {}
  std::expected<bool, std::int32_t> has_current() override { return at_ < items_.size(); }
  std::expected<std::shared_ptr<HistoryItem>, std::int32_t> current() override {
    if (at_ >= items_.size()) return std::unexpected(kEIllegalMethodCall);
    return std::make_shared<SimulatedItem>(shared_, items_[at_]);
  }
  std::expected<bool, std::int32_t> move_next() override {
    if (auto hr = shared_->failure(HistoryStep::kMoveNext)) return std::unexpected(*hr);
    if (at_ < items_.size()) ++at_;
    return at_ < items_.size();
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::vector<ClipboardHistoryItem> items_;
  std::size_t at_ = 0;
};

class SimulatedItemsResult final : public HistoryItemsResult {
 public:
  SimulatedItemsResult(std::shared_ptr<Shared> shared, std::int32_t status, std::vector<ClipboardHistoryItem> items)
      : shared_(std::move(shared)), status_(status), items_(std::move(items)) {}
  std::expected<std::int32_t, std::int32_t> status() override { return status_; }
  std::expected<std::shared_ptr<HistoryItemIterator>, std::int32_t> first_item() override {
    if (auto hr = shared_->failure(HistoryStep::kItems)) return std::unexpected(*hr);
    return std::make_shared<SimulatedIterator>(shared_, status_ == kHistoryItemsSuccess ? items_ : std::vector<ClipboardHistoryItem>{});
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::int32_t status_;
  std::vector<ClipboardHistoryItem> items_;
};

std::optional<std::uint32_t> registry_dword(SimulatedRegistry& registry, Hkey root, std::string_view path,
                                            std::string_view name) {
  auto value = registry.value(root, path, name);
  if (!value || value->type != kRegDword || value->data.size() < 4) return std::nullopt;
  return le32(value->data, 0);
}

}  // namespace

SimulatedClipboardHistory::SimulatedClipboardHistory(SimulatedClipboard& clipboard, SimulatedRegistry& registry,
                                                     DesktopClock& clock)
    : clipboard_(clipboard), registry_(registry), shared_(std::make_shared<Shared>(clock)) {}

SimulatedClipboardHistory::~SimulatedClipboardHistory() = default;

RuntimeCall<std::shared_ptr<HistoryItemsResult>> SimulatedClipboardHistory::get_history_items_async() {
  ++listings_;
  if (auto hr = shared_->failure(HistoryStep::kList)) return std::unexpected(*hr);
  std::int32_t status = kHistoryItemsSuccess;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->listing_status) status = *shared_->listing_status;
  }
  if (status == kHistoryItemsSuccess) {
    const auto policy = registry_dword(registry_, kHkeyLocalMachine, "SOFTWARE\\Policies\\Microsoft\\Windows\\System",
                                       "AllowClipboardHistory");
    const auto user = registry_dword(registry_, kHkeyCurrentUser, "Software\\Microsoft\\Clipboard", "EnableClipboardHistory");
    const bool on = policy ? *policy != 0 : (user && *user != 0);
    if (!on) status = kHistoryItemsDisabled;
  }
  auto items = clipboard_.history();
  return start_or_fail<std::shared_ptr<HistoryItemsResult>>(
      shared_, HistoryStep::kListResults,
      [&]() -> std::expected<std::shared_ptr<HistoryItemsResult>, std::int32_t> {
        return std::make_shared<SimulatedItemsResult>(shared_, status, items);
      });
}

std::expected<bool, std::int32_t> SimulatedClipboardHistory::clear_history() {
  if (auto hr = shared_->failure(HistoryStep::kClear)) return std::unexpected(*hr);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->clear_refused) return false;
  }
  clipboard_.clear_history();
  return true;
}

RuntimeCall<std::shared_ptr<BitmapDecoder>> SimulatedClipboardHistory::create_bitmap_decoder_async(
    std::shared_ptr<RandomAccessStream> stream) {
  auto* simulated = dynamic_cast<SimulatedStream*>(stream.get());
  return start_or_fail<std::shared_ptr<BitmapDecoder>>(
      shared_, HistoryStep::kDecoder, [&]() -> std::expected<std::shared_ptr<BitmapDecoder>, std::int32_t> {
        if (!simulated || simulated->dib.size() < 40) return std::unexpected(kWincodecBadImage);
        const Bytes& dib = simulated->dib;
        const auto width = static_cast<std::int32_t>(le32(dib, 4));
        const auto height = static_cast<std::int32_t>(le32(dib, 8));
        const std::uint32_t bits = dib[14] | dib[15] << 8;
        if (width <= 0 || height == 0 || (bits != 24 && bits != 32)) return std::unexpected(kWincodecBadImage);
        return std::make_shared<SimulatedDecoder>(shared_, dib, static_cast<std::uint32_t>(width),
                                                  static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height));
      });
}

std::size_t SimulatedClipboardHistory::cancelled() const { return shared_->cancelled.load(); }

void SimulatedClipboardHistory::fail_next(HistoryStep step, std::int32_t hresult, int times) {
  std::lock_guard lock(shared_->mutex);
  shared_->failures[step] = {hresult, times};
}

void SimulatedClipboardHistory::hang_next(HistoryStep step, int times) {
  std::lock_guard lock(shared_->mutex);
  shared_->hangs[step] = times;
}

void SimulatedClipboardHistory::set_latency(std::chrono::milliseconds latency) {
  std::lock_guard lock(shared_->mutex);
  shared_->latency = latency;
}

void SimulatedClipboardHistory::set_listing_status(std::optional<std::int32_t> status) {
  std::lock_guard lock(shared_->mutex);
  shared_->listing_status = status;
}

void SimulatedClipboardHistory::set_clear_refused(bool refused) {
  std::lock_guard lock(shared_->mutex);
  shared_->clear_refused = refused;
}

}  // namespace qm::os
