#include "runtime/runtime.h"

#include <algorithm>
#include <mutex>

#include <asio/post.hpp>

#include "base/check.h"
#include "base/thread_name.h"
#include "runtime/asio_context.h"
#include "runtime/runtime_impl.h"
#include "runtime/thread_start.h"
#include "runtime/virtual_time.h"

namespace qm::runtime {

namespace {

constexpr const char* kWorkerName = "quillmere-runtime-worker";
constexpr const char* kBlockingName = "quillmere-blocking";

std::size_t worker_threads(const RuntimeOptions& options) {
  if (options.worker_threads > 0) return options.worker_threads;
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Impl::Impl(const RuntimeOptions& options)
    : io(std::make_unique<asio::io_context>()),
      pool(kBlockingName, options.max_blocking_threads, options.blocking_keep_alive),
      worker_count(options.driven ? 0 : worker_threads(options)),
      driven(options.driven) {
  if (driven) asio::make_service<VirtualTime>(*io);
}

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<Impl>(options)) {
  impl_->keep_running.emplace(impl_->io->get_executor());
  for (std::size_t i = 0; i < impl_->worker_count; ++i)
    impl_->workers.push_back(start_thread(kWorkerName, [io = impl_->io.get()] { io->run(); }));
}

Runtime::~Runtime() { shutdown(); }

Runtime& Runtime::shared() {
  static Runtime runtime;
  return runtime;
}

bool Runtime::post(Job job) {
  std::shared_lock lock(impl_->gate);
  if (impl_->stopping.load()) return false;
  asio::post(*impl_->io, std::move(job));
  return true;
}

bool Runtime::post_blocking(Job job) {
  std::shared_lock lock(impl_->gate);
  if (impl_->stopping.load()) return false;
  return impl_->pool.submit(std::move(job));
}

void Runtime::shutdown() {
  {
    std::unique_lock lock(impl_->gate);
    if (impl_->stopping.exchange(true)) return;
  }
  for (const auto& worker : impl_->workers)
    QM_CHECK(worker.get_id() != std::this_thread::get_id(), "the runtime was shut down from its own worker");
  impl_->keep_running.reset();
  impl_->io->stop();
  impl_->workers.clear();  // joins: each worker finishes the step it is running
  // Blocking jobs still running finish and hand their results to the stopped executor, where
  // they wait unrun; queued jobs are destroyed. Then the executor goes with every task it held.
  impl_->pool.shutdown();
  impl_->io.reset();
}

bool Runtime::stopping() const { return impl_->stopping.load(); }

std::size_t Runtime::worker_count() const { return impl_->worker_count; }

bool Runtime::driven() const { return impl_->driven; }

std::chrono::milliseconds Runtime::now() const {
  if (impl_->driven) return asio::use_service<VirtualTime>(*impl_->io).now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - impl_->started);
}

void Runtime::run_until_idle() {
  QM_CHECK(impl_->driven, "only a driven runtime is run by its caller");
  if (impl_->stopping.load()) return;
  while (impl_->io->poll() > 0) {
  }
}

void Runtime::advance(std::chrono::milliseconds step) {
  QM_CHECK(impl_->driven, "only a driven runtime's clock is moved by its caller");
  if (impl_->stopping.load()) return;
  auto& time = asio::use_service<VirtualTime>(*impl_->io);
  const auto until = time.now() + step;
  run_until_idle();
  while (time.fire_next(until)) run_until_idle();
  time.move_to(until);
  run_until_idle();
}

asio::io_context& io_context(Runtime& runtime) { return *runtime.impl().io; }

}  // namespace qm::runtime
