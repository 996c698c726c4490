#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/x11/incremental_chunks.h"
#include "os/x11/x11_state.h"

namespace qm::os {

namespace {

constexpr std::size_t kTargetsBound = 4096 * 4;
constexpr std::size_t kHintBound = 64;
constexpr std::size_t kFormatNameUnits = 256;
// An incremental transfer may take this many request time-outs in all, however often its owner
// sends a chunk.
constexpr int kTransferTimeouts = 10;

}  // namespace

std::expected<PropertyValue, std::string> X11Driver::State::read_incremental(std::size_t lower_bound,
                                                                             std::size_t bound) {
  if (lower_bound > bound) {
    XDeleteProperty(display, own, atoms.own_property);
    return std::unexpected(fmt::format("it offers {} bytes, more than the {} read", lower_bound, bound));
  }
  // Deleting the INCR property asks for the first chunk.
  XDeleteProperty(display, own, atoms.own_property);
  XFlush(display);
  PropertyValue whole;
  IncrementalChunks chunks(bound);
  const auto last = std::chrono::steady_clock::now() + options.request_timeout * kTransferTimeouts;
  for (;;) {
    const auto deadline = std::min(last, std::chrono::steady_clock::now() + options.request_timeout);
    auto chunk = wait_for(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == own && e.xproperty.atom == atoms.own_property &&
                 e.xproperty.state == PropertyNewValue;
        },
        deadline);
    if (!chunk) {
      XDeleteProperty(display, own, atoms.own_property);
      if (display_lost) return std::unexpected("the display went away");
      if (std::chrono::steady_clock::now() >= last)
        return std::unexpected(fmt::format("the incremental transfer did not end within {} ms",
                                           (options.request_timeout * kTransferTimeouts).count()));
      return std::unexpected(fmt::format("the incremental transfer stopped after {} bytes: no chunk within {} ms",
                                         chunks.bytes().size(), options.request_timeout.count()));
    }
    bool too_large = false;
    auto value = get_property(own, atoms.own_property, chunks.room(), true, &too_large);
    if (!value) return std::unexpected("a chunk of the incremental transfer could not be read");
    switch (chunks.add(value->bytes, too_large)) {
      case IncrementalChunks::Step::TooLarge:
        return std::unexpected(fmt::format("the incremental transfer grew past the {} bytes read", bound));
      case IncrementalChunks::Step::Done:
        whole.bytes = chunks.take();
        return whole;
      case IncrementalChunks::Step::More:
        whole.type = value->type;
        whole.format = value->format;
        break;
    }
  }
}

std::expected<PropertyValue, std::string> X11Driver::State::convert(Atom target, Time time, std::size_t bound) {
  XDeleteProperty(display, own, atoms.own_property);
  XConvertSelection(display, atoms.clipboard, target, atoms.own_property, own, time);
  XFlush(display);
  auto answer = wait_for(
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == own && e.xselection.selection == atoms.clipboard &&
               e.xselection.target == target;
      },
      std::chrono::steady_clock::now() + options.request_timeout);
  if (!answer) {
    return std::unexpected(display_lost ? std::string("the display went away")
                                        : fmt::format("the owner did not answer within {} ms", options.request_timeout.count()));
  }
  if (answer->xselection.property == None) return std::unexpected("the owner refused it");
  bool too_large = false;
  auto value = get_property(own, atoms.own_property, bound, false, &too_large);
  if (!value) return std::unexpected("its property could not be read");
  if (value->type == atoms.incr) {
    const std::size_t lower_bound = value->items.empty() ? 0 : static_cast<std::size_t>(value->items[0]);
    return read_incremental(lower_bound, bound);
  }
  XDeleteProperty(display, own, atoms.own_property);
  if (too_large) return std::unexpected(fmt::format("it holds more than the {} bytes read", bound));
  return std::move(*value);
}

std::optional<CapturedCopy> X11Driver::State::read_copy(Window owner, Time time) {
  CapturedCopy copy;
  copy.owner = owner;
  copy.time = time;
  auto targets = convert(atoms.targets, time, kTargetsBound);
  if (!targets) {
    x11_log().warn("a copy could not be read: its list of targets failed ({})", targets.error());
    return std::nullopt;
  }
  std::vector<std::string> offered;
  for (unsigned long atom : targets->items) offered.push_back(atom_name(static_cast<Atom>(atom)));
  if (std::find(offered.begin(), offered.end(), kTargetPasswordHint) != offered.end()) {
    auto hint = convert(intern(kTargetPasswordHint), time, kHintBound);
    if (hint && as_text(hint->bytes).starts_with("secret")) {
      copy.concealed = true;
      return copy;
    }
  }
  for (const std::string& target : wanted_targets(offered)) {
    auto value = convert(intern(target), time, read_bound(target));
    if (!value) {
      x11_log().warn("the copy's target {} was left out: {}", target, value.error());
      if (display_lost) return std::nullopt;
      continue;
    }
    copy.targets.push_back({target, atom_name(value->type), std::move(value->bytes)});
  }
  return copy;
}

void X11Driver::State::commit_copy(const CapturedCopy& copy, std::vector<ClipboardData> formats) {
  const std::uint64_t window = ensure_window(copy.owner);
  if (!desktop.clipboard().copy({window, std::move(formats), 1}))
    x11_log().warn("a copy could not be put on the desktop's clipboard: it stayed busy");
}

void X11Driver::State::on_selection_owner(Window owner, Atom selection, int subtype, Time time) {
  if (selection != atoms.clipboard || owner == own) return;
  if (owner == None) {
    // The owner went away without handing its copy over: the clipboard keeps the last copy. Taken
    // as of a millisecond before it went away, so that the server refuses it to us once any
    // program copied since, even in that same millisecond.
    if (subtype != XFixesSetSelectionOwnerNotify && !captured.concealed && !captured.targets.empty() &&
        XGetSelectionOwner(display, atoms.clipboard) == None) {
      own_clipboard(captured.targets, "its owner went away without handing it over", time - 1);
    }
    return;
  }
  // A notice overtaken by a later copy: that copy's own notice follows.
  if (XGetSelectionOwner(display, atoms.clipboard) != owner) return;
  if (options.on_owner_notice) options.on_owner_notice();
  owns_clipboard = false;
  served.clear();
  if (!window_manager) follow_input_focus();
  sweep_processes();
  auto copy = read_copy(owner, time);
  if (!copy) return;
  captured = *copy;
  if (copy->concealed) {
    x11_log().info("a copy marked secret was noticed; its content is not read");
    commit_copy(*copy, {marker_data(std::string(kConcealedMarker))});
    return;
  }
  std::vector<ClipboardData> formats;
  for (const ServedTarget& target : copy->targets) {
    FormatFromTarget made = format_from_target(target.target, target.bytes);
    if (target.target == kTargetUriList) {
      const UriListPaths paths = paths_from_uri_list(as_text(target.bytes));
      if (!paths.refused.empty())
        x11_log().warn("the copy's file list named {} entries that are not local absolute paths; they were left out",
                       paths.refused.size());
    }
    if (!made.data) {
      x11_log().warn("the copy's target {} was left out: {}", target.target, made.refusal);
      continue;
    }
    formats.push_back(std::move(*made.data));
  }
  if (formats.empty()) {
    x11_log().info("a copy offered nothing the program reads");
    captured.targets.clear();
    return;
  }
  commit_copy(*copy, std::move(formats));
}

void X11Driver::State::take_program_write() {
  SimulatedClipboard& clipboard = desktop.clipboard();
  std::vector<DesktopFormat> formats;
  for (std::uint32_t format : clipboard.set_formats()) {
    auto bytes = clipboard.block_of(format);
    if (!bytes) continue;
    auto name = clipboard.get_clipboard_format_name(format, kFormatNameUnits);
    formats.push_back({format, name ? utf8_from_utf16(*name) : std::string(), std::move(*bytes)});
  }
  std::vector<ServedTarget> targets = targets_from_formats(formats);
  if (targets.empty()) return;
  own_clipboard(std::move(targets), "the program wrote it");
}

bool X11Driver::State::own_clipboard(std::vector<ServedTarget> targets, std::string_view why, std::optional<Time> at) {
  auto time = at ? at : server_time();
  if (!time) {
    x11_log().warn("the clipboard could not be taken ({}): the server gave no time", why);
    return false;
  }
  XSetSelectionOwner(display, atoms.clipboard, own, *time);
  if (XGetSelectionOwner(display, atoms.clipboard) != own) {
    x11_log().warn("the clipboard could not be taken ({}): another program holds it", why);
    return false;
  }
  served = std::move(targets);
  owns_clipboard = true;
  owned_since = *time;
  x11_log().debug("the program owns the clipboard: {}", why);
  return true;
}

void X11Driver::State::take_clipboard_manager() {
  if (XGetSelectionOwner(display, atoms.clipboard_manager) != None) {
    x11_log().info("another clipboard manager holds CLIPBOARD_MANAGER; programs that exit hand their copies to it");
    return;
  }
  auto time = server_time();
  if (!time) return;
  XSetSelectionOwner(display, atoms.clipboard_manager, own, *time);
  if (XGetSelectionOwner(display, atoms.clipboard_manager) != own) return;
  // The manager's arrival is announced on the root, as the freedesktop convention asks.
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = intern("MANAGER");
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = static_cast<long>(*time);
  announce.xclient.data.l[1] = static_cast<long>(atoms.clipboard_manager);
  announce.xclient.data.l[2] = static_cast<long>(own);
  XSendEvent(display, root, False, StructureNotifyMask, &announce);
  XFlush(display);
}

bool X11Driver::State::serve_target(Window requestor, Atom target, Atom property) {
  auto put = [&](Atom type, int format, const unsigned char* data, int count) {
    return trapped([&] { XChangeProperty(display, requestor, property, type, format, PropModeReplace, data, count); }) == 0;
  };
  if (target == atoms.targets) {
    std::vector<Atom> list = {atoms.targets, atoms.timestamp, atoms.multiple};
    for (const ServedTarget& t : served) list.push_back(intern(t.target));
    return put(XA_ATOM, 32, reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
  }
  if (target == atoms.timestamp) {
    const long stamp = static_cast<long>(owned_since);
    return put(atoms.integer, 32, reinterpret_cast<const unsigned char*>(&stamp), 1);
  }
  const std::string name = atom_name(target);
  auto found = std::find_if(served.begin(), served.end(), [&](const ServedTarget& t) { return t.target == name; });
  if (found == served.end()) return false;
  const Atom type = intern(found->type);
  if (found->bytes.size() <= chunk_bytes) {
    return put(type, 8, found->bytes.data(), static_cast<int>(found->bytes.size()));
  }
  // Too large for one request: announced as INCR, then one chunk each time the requestor deletes
  // the property.
  select_events(requestor, PropertyChangeMask);
  const long size = static_cast<long>(found->bytes.size());
  if (!put(atoms.incr, 32, reinterpret_cast<const unsigned char*>(&size), 1)) return false;
  outgoing.push_back({requestor, property, type, found->bytes, 0,
                      std::chrono::steady_clock::now() + options.request_timeout * kTransferTimeouts});
  return true;
}

void X11Driver::State::on_property_deleted(Window window, Atom property) {
  auto transfer = std::find_if(outgoing.begin(), outgoing.end(),
                               [&](const OutgoingTransfer& t) { return t.requestor == window && t.property == property; });
  if (transfer == outgoing.end()) return;
  const std::size_t count = std::min(chunk_bytes, transfer->bytes.size() - transfer->sent);
  const int error = trapped([&] {
    XChangeProperty(display, window, property, transfer->type, 8, PropModeReplace,
                    transfer->bytes.data() + transfer->sent, static_cast<int>(count));
  });
  transfer->sent += count;
  transfer->deadline = std::chrono::steady_clock::now() + options.request_timeout;
  // The zero-length chunk ends the transfer.
  if (count == 0 || error != 0) outgoing.erase(transfer);
}

void X11Driver::State::on_save_targets(const XSelectionRequestEvent& request) {
  const Window owner = XGetSelectionOwner(display, atoms.clipboard);
  bool kept = owner == own;
  if (!kept && owner != None) {
    if (owner != captured.owner) {
      if (auto copy = read_copy(owner, request.time)) {
        captured = *copy;
      }
    }
    kept = captured.owner == owner && !captured.concealed && !captured.targets.empty() &&
           own_clipboard(captured.targets, "its owner handed it over on exit");
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = kept ? request.property : None;
  reply.xselection.time = request.time;
  trapped([&] { XSendEvent(display, request.requestor, False, NoEventMask, &reply); });
}

void X11Driver::State::on_selection_request(const XSelectionRequestEvent& request) {
  if (request.selection == atoms.clipboard_manager && request.target == atoms.save_targets) {
    on_save_targets(request);
    return;
  }
  const Atom property = request.property == None ? request.target : request.property;
  bool served_it = false;
  if (request.selection == atoms.clipboard_manager && request.target == atoms.targets) {
    const Atom list[] = {atoms.targets, atoms.save_targets};
    served_it = trapped([&] {
                  XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                  reinterpret_cast<const unsigned char*>(list), 2);
                }) == 0;
  } else if (request.selection == atoms.clipboard && owns_clipboard &&
             (request.time == CurrentTime || request.time >= owned_since)) {
    if (request.target == atoms.multiple) {
      // Pairs of (target, property): each served in place; a refused one has its target set to None.
      auto pairs = get_property(request.requestor, property, kTargetsBound, false);
      if (pairs && pairs->format == 32) {
        std::vector<Atom> written(pairs->items.begin(), pairs->items.end());
        for (std::size_t i = 0; i + 1 < written.size(); i += 2) {
          if (written[i] == atoms.multiple || !serve_target(request.requestor, written[i], written[i + 1]))
            written[i] = None;
        }
        served_it = trapped([&] {
                      XChangeProperty(display, request.requestor, property, atoms.atom_pair, 32, PropModeReplace,
                                      reinterpret_cast<const unsigned char*>(written.data()),
                                      static_cast<int>(written.size()));
                    }) == 0;
      }
    } else {
      served_it = serve_target(request.requestor, request.target, property);
    }
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = served_it ? property : None;
  reply.xselection.time = request.time;
  trapped([&] { XSendEvent(display, request.requestor, False, NoEventMask, &reply); });
}

}  // namespace qm::os
