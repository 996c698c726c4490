#pragma once

// The runtime's channels and lock by name only, for headers that hold them behind a pointer.
// Their definitions include Asio's awaitable and belong in sources (runtime/bounded_channel.h,
// runtime/watch_channel.h, runtime/oneshot_channel.h).

namespace qm::runtime {

template <typename T>
class BoundedSender;
template <typename T>
class BoundedReceiver;
template <typename T>
class WatchSender;
template <typename T>
class WatchReceiver;
template <typename T>
class OneshotSender;
template <typename T>
class OneshotReceiver;

}  // namespace qm::runtime
