#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GTestDBus GTestDBus;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace qm::testing {

// A session bus of the test's own (a dbus-daemon GIO starts) for the life of this; the
// environment's bus address comes back afterwards.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  std::string address() const;

 private:
  GTestDBus* bus_ = nullptr;
  std::optional<std::string> before_;
};

// The desktop's file manager interface (org.freedesktop.FileManager1) on the bus at `address`,
// served on a thread of its own, noting each list of URIs it was asked to show.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address);
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;
  bool serving();
  std::vector<std::vector<std::string>> shown();

 private:
  void serve(const std::string& address);
  void show(GVariant* parameters);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<std::vector<std::string>> shown_;
  GMainLoop* loop_ = nullptr;
  std::jthread thread_;
};

}  // namespace qm::testing
