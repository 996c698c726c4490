#include "runtime/waiters.h"

#include <map>
#include <system_error>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::runtime {

using Resume = std::move_only_function<void(std::error_code)>;

struct Waiters::State {
  explicit State(std::shared_ptr<std::mutex> m) : mutex(std::move(m)) {}

  std::shared_ptr<std::mutex> mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, Resume> parked;  // by number: the oldest first

  bool resume(std::uint64_t number, std::error_code outcome) {
    auto found = parked.find(number);
    if (found == parked.end()) return false;
    Resume resume = std::move(found->second);
    parked.erase(found);
    resume(outcome);
    return true;
  }
};

Waiters::Waiters() : state_(std::make_shared<State>(std::make_shared<std::mutex>())) {}

Waiters::Waiters(const Waiters& sibling, std::nullptr_t) : state_(std::make_shared<State>(sibling.state_->mutex)) {}

// Tasks still parked here are destroyed unrun with their resumptions.
Waiters::~Waiters() = default;

std::unique_lock<std::mutex> Waiters::lock() { return std::unique_lock(*state_->mutex); }

namespace {

// The wait's operation for any completion token; `ready_now` lives in the awaiting task's frame.
template <typename Token>
auto park(const std::shared_ptr<Waiters::State>& state_, std::move_only_function<bool(std::uint64_t)>& ready_now, Token token) {
  auto initiate = [&state_, &ready_now](auto handler) {
    auto executor = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    // Posting keeps the waker's lock and stack out of the resumed task.
    Resume resume = [executor, handler = std::move(handler)](std::error_code outcome) mutable {
      asio::post(executor, [handler = std::move(handler), outcome]() mutable { std::move(handler)(outcome); });
    };
    std::unique_lock lock(*state_->mutex);
    const std::uint64_t number = state_->next++;
    if (ready_now(number)) {
      lock.unlock();
      resume(std::error_code{});
      return;
    }
    state_->parked.emplace(number, std::move(resume));
    if (slot.is_connected()) {
      // The state is held weakly: the list may be gone before the signal fires.
      slot.assign([weak = std::weak_ptr<Waiters::State>(state_), number](asio::cancellation_type) {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard guard(*state->mutex);
        state->resume(number, asio::error::operation_aborted);
      });
    }
  };
  return asio::async_initiate<Token, void(std::error_code)>(std::move(initiate), token);
}

}  // namespace

Task<void> Waiters::wait(std::move_only_function<bool(std::uint64_t)> ready_now) {
  co_await park(state_, ready_now, asio::use_awaitable);
}

Task<bool> Waiters::wait_unless_cancelled(std::move_only_function<bool(std::uint64_t)> ready_now) {
  std::error_code outcome;
  auto token = asio::redirect_error(asio::use_awaitable, outcome);
  co_await park(state_, ready_now, token);
  co_return !outcome;
}

bool Waiters::notify_one() {
  if (state_->parked.empty()) return false;
  return state_->resume(state_->parked.begin()->first, std::error_code{});
}

void Waiters::notify_all() {
  while (notify_one()) {
  }
}

bool Waiters::wake(std::uint64_t number) { return state_->resume(number, std::error_code{}); }

bool Waiters::empty() const { return state_->parked.empty(); }

void Waiters::abandon_all() {
  std::map<std::uint64_t, Resume> parked;
  {
    std::lock_guard lock(*state_->mutex);
    parked.swap(state_->parked);
  }
}

}  // namespace qm::runtime
