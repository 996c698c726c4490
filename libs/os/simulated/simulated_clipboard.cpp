#include "os/simulated/simulated_clipboard.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf16.h"
#include "os/simulated/clipboard_synthesis.h"
#include "os/simulated/code_pages.h"
#include "os/desktop_clock.h"
#include "os/locale.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr Hglobal kFirstHandle = 0x10000;
constexpr std::uint32_t kLastRegisteredFormat = 0xFFFF;
constexpr std::size_t kHistoryLimit = 25;
constexpr auto kForeignWait = std::chrono::seconds(10);
constexpr std::uint32_t kDropFilesHeaderBytes = 20;

struct Block {
  Bytes bytes;
  int locks = 0;
  // The file names of the block read as DROPFILES, decoded once: a reader asks for every name in
  // turn, and decoding the whole block per question made a long list quadratic. A lock may change
  // the bytes, so it drops them.
  mutable std::optional<std::vector<std::u16string>> drop_names;
};

struct Entry {
  std::uint32_t format = 0;
  Hglobal block = 0;
  bool synthesized = false;
};

// Who has the clipboard open: one of the program's threads, or another program until a tick.
struct Opener {
  Hwnd window = 0;
  std::optional<std::uint32_t> thread;
  std::uint64_t hold_until = 0;
};

std::uint32_t read_le32(ByteView bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The file names of a DROPFILES block in either width; a name or list that runs into the end of
// the block ends there.
std::vector<std::u16string> drop_files(ByteView block) {
  if (block.size() < kDropFilesHeaderBytes) return {};
  const std::size_t start = read_le32(block, 0);
  const bool wide = read_le32(block, 16) != 0;
  if (start > block.size()) return {};
  std::vector<std::u16string> names;
  if (wide) {
    std::u16string units = utf16_from_le_bytes(block.subspan(start));
    for (std::size_t at = 0; at < units.size();) {
      std::u16string_view name = up_to_first_zero(std::u16string_view(units).substr(at));
      if (name.empty()) break;
      names.emplace_back(name);
      at += name.size() + 1;
    }
    return names;
  }
  for (std::size_t at = start; at < block.size();) {
    auto end = std::find(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), 0);
    std::size_t length = static_cast<std::size_t>(end - block.begin()) - at;
    if (length == 0) break;
    names.push_back(decode_code_page(kCodePageAnsiLatin1, block.subspan(at, length)));
    at += length + 1;
  }
  return names;
}

}  // namespace

struct SimulatedClipboard::State {
  State(DesktopClock& c, SimulatedWindows& w, const Locale& l) : clock(c), windows(w), locale(l) {}

  DesktopClock& clock;
  SimulatedWindows& windows;
  const Locale& locale;

  mutable std::mutex mutex;
  std::condition_variable closed;
  std::map<std::string, std::uint32_t> format_ids;  // by name in lower case
  std::map<std::uint32_t, std::string> format_names;
  std::map<Hglobal, std::shared_ptr<Block>> blocks;
  std::set<Hglobal> system_blocks;  // handed over with SetClipboardData
  Hglobal next_handle = kFirstHandle;
  std::vector<Entry> entries;
  std::uint16_t text_language = 0x0409;
  std::uint32_t sequence = 1;
  Hwnd owner = 0;
  std::optional<Opener> opener;
  bool changed = false;
  std::vector<Hwnd> listeners;
  std::map<ClipboardCall, std::pair<std::uint32_t, int>> failures;
  std::vector<std::uint64_t> attempts;
  bool history_on = true;
  bool history_entry_open = false;  // the newest history item is still the clipboard's content
  std::vector<ClipboardHistoryItem> history;
  std::uint32_t history_serial = 0;
  std::mutex observer_mutex;
  std::function<void()> write_observer;

  std::optional<std::uint32_t> injected(ClipboardCall call) {
    auto it = failures.find(call);
    if (it == failures.end()) return std::nullopt;
    std::uint32_t error = it->second.first;
    if (--it->second.second <= 0) failures.erase(it);
    return error;
  }

  void expire_hold() {
    if (opener && !opener->thread && clock.tick_count64() >= opener->hold_until) {
      opener.reset();
      closed.notify_all();
    }
  }

  bool opened_by_caller() const { return opener && opener->thread == current_thread_id(); }

  std::uint32_t format_id(const ClipboardData& data) {
    if (data.name.empty()) return data.format;
    return register_format(data.name);
  }

  std::uint32_t register_format(std::string_view name) {
    if (name.empty()) return 0;
    std::string key = ascii_lower(name);
    if (auto it = format_ids.find(key); it != format_ids.end()) return it->second;
    std::uint32_t id = kFirstRegisteredFormat + static_cast<std::uint32_t>(format_ids.size());
    if (id > kLastRegisteredFormat) return 0;
    format_ids.emplace(std::move(key), id);
    format_names.emplace(id, std::string(name));
    return id;
  }

  Hglobal new_block(Bytes bytes) {
    Hglobal handle = next_handle++;
    blocks.emplace(handle, std::make_shared<Block>(Block{std::move(bytes), 0, std::nullopt}));
    return handle;
  }

  const Block* block(Hglobal handle) const {
    auto it = blocks.find(handle);
    return it == blocks.end() ? nullptr : it->second.get();
  }

  void free_system_block(Hglobal handle) {
    system_blocks.erase(handle);
    blocks.erase(handle);
  }

  void drop_entries() {
    for (const Entry& e : entries) free_system_block(e.block);
    entries.clear();
  }

  void drop_synthesized() {
    std::erase_if(entries, [&](const Entry& e) {
      if (e.synthesized) free_system_block(e.block);
      return e.synthesized;
    });
  }

  std::vector<std::uint32_t> real_formats() const {
    std::vector<std::uint32_t> out;
    for (const Entry& e : entries)
      if (!e.synthesized) out.push_back(e.format);
    return out;
  }

  std::vector<std::uint32_t> all_formats() const {
    std::vector<std::uint32_t> out = real_formats();
    for (std::uint32_t f : synthesized_formats(out)) out.push_back(f);
    return out;
  }

  const Entry* entry(std::uint32_t format) const {
    for (const Entry& e : entries)
      if (e.format == format) return &e;
    return nullptr;
  }

  // The counter wraps past 0xFFFFFFFF to 1: 0 is what GetClipboardSequenceNumber answers a caller
  // without access, never a state of the clipboard.
  void advance_sequence() {
    if (++sequence == 0) sequence = 1;
  }

  void empty(Hwnd new_owner) {
    drop_entries();
    owner = new_owner;
    advance_sequence();
    changed = true;
    history_entry_open = false;
  }

  void set(std::uint32_t format, Hglobal handle) {
    drop_synthesized();
    if (format == kCfUnicodeText || format == kCfText || format == kCfOemText)
      text_language = locale.user_default_ui_language();
    system_blocks.insert(handle);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.format == format; });
    if (it != entries.end()) {
      free_system_block(it->block);
      it->block = handle;
    } else {
      entries.push_back({format, handle, false});
    }
    advance_sequence();
    changed = true;
  }

  bool allows_history() const {
    for (const Entry& e : entries) {
      auto name = format_names.find(e.format);
      if (name == format_names.end()) continue;
      if (equals_ascii_ci(name->second, "ExcludeClipboardContentFromMonitorProcessing")) return false;
      const Block* b = block(e.block);
      if (equals_ascii_ci(name->second, "CanIncludeInClipboardHistory") && b && b->bytes.size() >= 4 &&
          read_le32(b->bytes, 0) == 0)
        return false;
    }
    return !entries.empty();
  }

  void record_history() {
    if (!history_on || !allows_history()) return;
    ClipboardHistoryItem item;
    for (const Entry& e : entries) {
      if (e.synthesized) continue;
      auto name = format_names.find(e.format);
      item.formats.push_back({e.format, name == format_names.end() ? "" : name->second, block(e.block)->bytes, 0});
    }
    item.id = fmt::format("{{{:08x}-0000-4000-8000-{:012x}}}", ++history_serial, sequence);
    item.timestamp = clock.now_ms() * 10'000 + 116'444'736'000'000'000;
    if (history_entry_open && !history.empty() && !history.front().pinned) history.erase(history.begin());
    history.insert(history.begin(), std::move(item));
    history_entry_open = true;
    std::size_t unpinned = 0;
    std::erase_if(history, [&](const ClipboardHistoryItem& h) { return !h.pinned && ++unpinned > kHistoryLimit; });
  }

  // The end of one open: a change is recorded and told to the listeners, which the caller posts
  // to once the lock is released.
  std::vector<Hwnd> close() {
    opener.reset();
    closed.notify_all();
    if (!changed) return {};
    changed = false;
    record_history();
    return listeners;
  }

  // Another program's turn: waits while the program has the clipboard open, refuses while
  // another program holds it.
  bool wait_for_foreign_turn(std::unique_lock<std::mutex>& lock) {
    expire_hold();
    bool free = closed.wait_for(lock, kForeignWait, [&] { return !opener || !opener->thread; });
    expire_hold();
    return free && !opener;
  }
};

SimulatedClipboard::SimulatedClipboard(DesktopClock& clock, SimulatedWindows& windows, const Locale& locale)
    : state_(std::make_unique<State>(clock, windows, locale)) {}

SimulatedClipboard::~SimulatedClipboard() = default;

namespace {

void notify(SimulatedWindows& windows, const std::vector<Hwnd>& listeners) {
  for (Hwnd listener : listeners) (void)windows.post_message(listener, kWmClipboardUpdate, 0, 0);
}

}  // namespace

std::uint32_t SimulatedClipboard::register_clipboard_format(std::string_view name) {
  std::lock_guard lock(state_->mutex);
  if (state_->injected(ClipboardCall::kRegisterFormat)) return 0;
  return state_->register_format(name);
}

std::optional<std::u16string> SimulatedClipboard::get_clipboard_format_name(std::uint32_t format,
                                                                           std::size_t max_units) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->format_names.find(format);
  if (it == state_->format_names.end() || max_units < 2) return std::nullopt;
  std::u16string name = utf16_from_utf8(it->second);
  if (name.size() > max_units - 1) name.resize(max_units - 1);
  return name;
}

std::expected<void, std::uint32_t> SimulatedClipboard::open_clipboard(Hwnd window) {
  std::lock_guard lock(state_->mutex);
  state_->attempts.push_back(state_->clock.tick_count64());
  if (auto error = state_->injected(ClipboardCall::kOpen)) return std::unexpected(*error);
  if (window != 0 && !state_->windows.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  state_->expire_hold();
  if (state_->opened_by_caller()) {
    state_->opener->window = window;
    return {};
  }
  if (state_->opener) return std::unexpected(kErrorAccessDenied);
  state_->opener = Opener{window, current_thread_id(), 0};
  return {};
}

std::expected<void, std::uint32_t> SimulatedClipboard::close_clipboard() {
  std::vector<Hwnd> listeners;
  bool changed = false;
  {
    std::lock_guard lock(state_->mutex);
    if (auto error = state_->injected(ClipboardCall::kClose)) return std::unexpected(*error);
    if (!state_->opened_by_caller()) return std::unexpected(kErrorClipboardNotOpen);
    changed = state_->changed;
    listeners = state_->close();
  }
  notify(state_->windows, listeners);
  if (changed) {
    std::lock_guard lock(state_->observer_mutex);
    if (state_->write_observer) state_->write_observer();
  }
  return {};
}

void SimulatedClipboard::set_program_write_observer(std::function<void()> observer) {
  std::lock_guard lock(state_->observer_mutex);
  state_->write_observer = std::move(observer);
}

std::expected<void, std::uint32_t> SimulatedClipboard::empty_clipboard() {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kEmpty)) return std::unexpected(*error);
  if (!state_->opened_by_caller()) return std::unexpected(kErrorClipboardNotOpen);
  state_->empty(state_->opener->window);
  return {};
}

std::expected<void, std::uint32_t> SimulatedClipboard::set_clipboard_data(std::uint32_t format, Hglobal block) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kSetData)) return std::unexpected(*error);
  if (!state_->opened_by_caller()) return std::unexpected(kErrorClipboardNotOpen);
  if (format == 0) return std::unexpected(kErrorInvalidParameter);
  if (!state_->block(block) || state_->system_blocks.contains(block)) return std::unexpected(kErrorInvalidHandle);
  state_->set(format, block);
  return {};
}

std::expected<Hglobal, std::uint32_t> SimulatedClipboard::get_clipboard_data(std::uint32_t format) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kGetData)) return std::unexpected(*error);
  if (!state_->opened_by_caller()) return std::unexpected(kErrorClipboardNotOpen);
  if (const Entry* e = state_->entry(format)) return e->block;
  auto source = synthesis_source(format, state_->real_formats());
  if (!source) return std::unexpected(kErrorInvalidHandle);
  const Block* from = state_->block(state_->entry(*source)->block);
  auto made = synthesize(format, *source, from->bytes, state_->text_language);
  if (!made) return std::unexpected(kErrorInvalidData);
  Hglobal handle = state_->new_block(std::move(*made));
  state_->system_blocks.insert(handle);
  state_->entries.push_back({format, handle, true});
  return handle;
}

std::uint32_t SimulatedClipboard::enum_clipboard_formats(std::uint32_t format) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->opened_by_caller()) return 0;
  std::vector<std::uint32_t> all = state_->all_formats();
  if (format == 0) return all.empty() ? 0 : all.front();
  auto it = std::find(all.begin(), all.end(), format);
  if (it == all.end() || ++it == all.end()) return 0;
  return *it;
}

int SimulatedClipboard::count_clipboard_formats() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->all_formats().size());
}

std::uint32_t SimulatedClipboard::get_clipboard_sequence_number() const {
  std::lock_guard lock(state_->mutex);
  return state_->sequence;
}

std::expected<Hwnd, std::uint32_t> SimulatedClipboard::get_clipboard_owner() const {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kGetOwner)) return std::unexpected(*error);
  return state_->owner;
}

Hwnd SimulatedClipboard::get_open_clipboard_window() const {
  std::lock_guard lock(state_->mutex);
  state_->expire_hold();
  return state_->opener ? state_->opener->window : 0;
}

std::expected<void, std::uint32_t> SimulatedClipboard::add_clipboard_format_listener(Hwnd window) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kAddListener)) return std::unexpected(*error);
  if (!state_->windows.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  auto& listeners = state_->listeners;
  if (std::find(listeners.begin(), listeners.end(), window) == listeners.end()) listeners.push_back(window);
  return {};
}

std::expected<void, std::uint32_t> SimulatedClipboard::remove_clipboard_format_listener(Hwnd window) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kRemoveListener)) return std::unexpected(*error);
  if (std::erase(state_->listeners, window) == 0) return std::unexpected(kErrorInvalidParameter);
  return {};
}

std::expected<Hglobal, std::uint32_t> SimulatedClipboard::global_alloc(std::uint32_t flags, std::size_t bytes) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kGlobalAlloc)) return std::unexpected(*error);
  return state_->new_block(Bytes(bytes, (flags & kGmemZeroInit) ? 0 : kBlockFill));
}

std::expected<std::span<std::uint8_t>, std::uint32_t> SimulatedClipboard::global_lock(Hglobal block) {
  std::lock_guard lock(state_->mutex);
  if (auto error = state_->injected(ClipboardCall::kGlobalLock)) return std::unexpected(*error);
  auto it = state_->blocks.find(block);
  if (it == state_->blocks.end()) return std::unexpected(kErrorInvalidHandle);
  ++it->second->locks;
  it->second->drop_names.reset();
  return std::span<std::uint8_t>(it->second->bytes);
}

void SimulatedClipboard::global_unlock(Hglobal block) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->blocks.find(block);
  if (it != state_->blocks.end() && it->second->locks > 0) --it->second->locks;
}

std::size_t SimulatedClipboard::global_size(Hglobal block) const {
  std::lock_guard lock(state_->mutex);
  const Block* b = state_->block(block);
  return b ? b->bytes.size() : 0;
}

void SimulatedClipboard::global_free(Hglobal block) {
  std::lock_guard lock(state_->mutex);
  // The system frees what it was handed; a program's free of such a block changes nothing.
  if (state_->system_blocks.contains(block)) return;
  state_->blocks.erase(block);
}

std::uint32_t SimulatedClipboard::drag_query_file(Hglobal drop, std::uint32_t index,
                                                  std::span<char16_t> buffer) const {
  std::lock_guard lock(state_->mutex);
  const Block* b = state_->block(drop);
  if (!b) return 0;
  // A block locked now may still be written through its lock: its names are not kept.
  std::optional<std::vector<std::u16string>> unkept;
  std::optional<std::vector<std::u16string>>& names = b->locks > 0 ? unkept : b->drop_names;
  if (!names) names = drop_files(b->bytes);
  if (index == kDragQueryCount) return static_cast<std::uint32_t>(names->size());
  if (index >= names->size()) return 0;
  const std::u16string& name = (*names)[index];
  if (buffer.empty()) return static_cast<std::uint32_t>(name.size());
  std::size_t n = std::min(name.size(), buffer.size() - 1);
  std::copy_n(name.begin(), n, buffer.begin());
  buffer[n] = u'\0';
  return static_cast<std::uint32_t>(n);
}

bool SimulatedClipboard::copy(const ForeignCopy& copy) {
  const int rounds = std::max(copy.rounds, 1);
  const std::size_t count = copy.formats.size();
  for (int round = 0; round < rounds; ++round) {
    std::vector<Hwnd> listeners;
    {
      std::unique_lock lock(state_->mutex);
      if (!state_->wait_for_foreign_turn(lock)) return false;
      if (round == 0) state_->empty(copy.window);
      std::size_t from = count * round / rounds, to = count * (round + 1) / rounds;
      // A round with nothing of its own sets the last format again, as such programs do.
      if (from == to && from > 0) from = to - 1;
      for (std::size_t i = from; i < to; ++i) {
        const ClipboardData& data = copy.formats[i];
        Bytes bytes = data.bytes;
        if (data.block_size > bytes.size()) bytes.resize(data.block_size, kBlockFill);
        std::uint32_t format = state_->format_id(data);
        if (format == 0) continue;
        state_->set(format, state_->new_block(std::move(bytes)));
      }
      listeners = state_->close();
    }
    notify(state_->windows, listeners);
  }
  return true;
}

bool SimulatedClipboard::empty_by(Hwnd window) { return copy({window, {}, 1}); }

void SimulatedClipboard::hold_open(Hwnd window, std::chrono::milliseconds how_long) {
  std::unique_lock lock(state_->mutex);
  state_->expire_hold();
  state_->closed.wait_for(lock, kForeignWait, [&] { return !state_->opener; });
  state_->opener = Opener{window, std::nullopt, state_->clock.tick_count64() + static_cast<std::uint64_t>(how_long.count())};
}

void SimulatedClipboard::fail_next(ClipboardCall call, std::uint32_t error, int times) {
  std::lock_guard lock(state_->mutex);
  state_->failures[call] = {error, times};
}

void SimulatedClipboard::set_sequence_number(std::uint32_t sequence) {
  std::lock_guard lock(state_->mutex);
  state_->sequence = sequence;
}

std::vector<std::uint32_t> SimulatedClipboard::set_formats() const {
  std::lock_guard lock(state_->mutex);
  return state_->real_formats();
}

std::optional<Bytes> SimulatedClipboard::block_of(std::uint32_t format) const {
  std::lock_guard lock(state_->mutex);
  const Entry* e = state_->entry(format);
  if (!e || e->synthesized) return std::nullopt;
  return state_->block(e->block)->bytes;
}

std::optional<std::string> SimulatedClipboard::text_of_another_program() const {
  auto bytes = block_of(kCfUnicodeText);
  if (!bytes) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return utf8_from_utf16(text);
}

std::vector<std::uint64_t> SimulatedClipboard::open_attempts() const {
  std::lock_guard lock(state_->mutex);
  return state_->attempts;
}

std::vector<Hwnd> SimulatedClipboard::listeners() const {
  std::lock_guard lock(state_->mutex);
  return state_->listeners;
}

std::size_t SimulatedClipboard::loose_blocks() const {
  std::lock_guard lock(state_->mutex);
  return state_->blocks.size() - state_->system_blocks.size();
}

void SimulatedClipboard::set_history_enabled(bool enabled) {
  std::lock_guard lock(state_->mutex);
  state_->history_on = enabled;
}

bool SimulatedClipboard::history_enabled() const {
  std::lock_guard lock(state_->mutex);
  return state_->history_on;
}

std::vector<ClipboardHistoryItem> SimulatedClipboard::history() const {
  std::lock_guard lock(state_->mutex);
  return state_->history;
}

void SimulatedClipboard::pin_history_item(std::size_t index, bool pinned) {
  std::lock_guard lock(state_->mutex);
  if (index < state_->history.size()) state_->history[index].pinned = pinned;
}

void SimulatedClipboard::add_history_item(ClipboardHistoryItem item) {
  std::lock_guard lock(state_->mutex);
  state_->history.insert(state_->history.begin(), std::move(item));
}

void SimulatedClipboard::clear_history() {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->history, [](const ClipboardHistoryItem& h) { return !h.pinned; });
  state_->history_entry_open = false;
}

}  // namespace qm::os
