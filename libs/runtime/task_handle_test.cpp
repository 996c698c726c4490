#include "runtime/task_handle.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/task.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;

// Where the spawner is: the thread it runs on while it is inside spawn_abortable.
struct Spawner {
  std::atomic<bool> inside{false};
  std::thread::id thread;
};

Task<void> note_where_it_runs(std::shared_ptr<Spawner> spawner, std::shared_ptr<std::promise<bool>> inline_run) {
  inline_run->set_value(spawner->inside.load() && spawner->thread == std::this_thread::get_id());
  co_return;
}

Task<void> spawn_from_a_worker(Runtime& rt, std::shared_ptr<Spawner> spawner,
                               std::shared_ptr<std::promise<bool>> inline_run, std::shared_ptr<TaskHandle> handle) {
  // A caller that starts tasks while it holds a lock those tasks take (the node's session table)
  // must not have them run inside its own call.
  spawner->thread = std::this_thread::get_id();
  spawner->inside = true;
  *handle = spawn_abortable(rt, note_where_it_runs(spawner, inline_run));
  spawner->inside = false;
  co_return;
}

TEST(SpawnAbortable, ATaskStartedFromAWorkerNeverRunsInsideTheCall) {
  Runtime rt({.worker_threads = 2});
  for (int i = 0; i < 200; ++i) {
    auto spawner = std::make_shared<Spawner>();
    auto inline_run = std::make_shared<std::promise<bool>>();
    auto handle = std::make_shared<TaskHandle>();
    auto outcome = inline_run->get_future();
    ASSERT_TRUE(spawn(rt, spawn_from_a_worker(rt, spawner, inline_run, handle)));
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready);
    ASSERT_FALSE(outcome.get()) << "the task ran inside spawn_abortable, try " << i;
  }
}

}  // namespace
}  // namespace qm::runtime
