#include "app/assignments/assignments_record.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(InstalledProgramListTest, ACallDuringTheScanWaitsForItAndNoneScansAgain) {
  InstalledProgramList list;
  EXPECT_EQ(list.if_made(), nullptr);
  std::promise<void> scanning;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::vector<InstalledApp> scanned = {{"Calculator", "calc", "C:\\Windows\\calc.exe"}};
  std::thread first([&] {
    list.get_or_make([&] {
      scanning.set_value();
      released.wait();
      return scanned;
    });
  });
  scanning.get_future().wait();
  EXPECT_EQ(list.if_made(), nullptr) << "not made while the scan runs";
  std::promise<std::vector<InstalledApp>> second_got;
  bool second_scanned = false;
  std::thread second([&] {
    second_got.set_value(list.get_or_make([&] {
      second_scanned = true;
      return std::vector<InstalledApp>{};
    }));
  });
  release.set_value();
  EXPECT_EQ(second_got.get_future().get(), scanned);
  first.join();
  second.join();
  EXPECT_FALSE(second_scanned);
  ASSERT_NE(list.if_made(), nullptr);
  EXPECT_EQ(*list.if_made(), scanned);
}

}  // namespace
}  // namespace qm::app
