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

// The list keeps the 32 newest removals younger than 600 s, one entry per clip and assignment.
TEST(RemovedFieldAssignmentsTest, KeepsTheNewestRemovalsOnceEachForTenMinutes) {
  using namespace std::chrono_literals;
  const Id clip = Id::random_v4();
  AssignmentTarget::Field field;
  field.app = "Mail";
  field.process = "mail";
  const auto assignment = [&] { return StoredAssignment{Id::random_v4(), AssignmentTarget{field}, std::nullopt, std::nullopt}; };
  const StoredAssignment kept = assignment();
  const StoredAssignment program{Id::random_v4(), AssignmentTarget{AssignmentTarget::App{"Word", {}, {}}}, {}, {}};
  std::vector<RemovedFieldAssignment> list;
  const MonotonicInstant start{100h};
  // Kept ones and programs are no removed fields.
  remember_removed_field_assignments(list, clip, std::vector{kept, program}, std::vector{kept}, start);
  EXPECT_TRUE(list.empty());
  std::vector<StoredAssignment> removed;
  for (int n = 0; n < 33; ++n) removed.push_back(assignment());
  remember_removed_field_assignments(list, clip, removed, {}, start);
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list.front().assignment_id, removed[1].id) << "the oldest went";
  // The same removal again replaces its entry; one 600 s later sweeps all the older ones.
  remember_removed_field_assignments(list, clip, std::vector{removed[5]}, {}, start + 599s);
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list.back().assignment_id, removed[5].id);
  remember_removed_field_assignments(list, clip, std::vector{kept}, {}, start + 600s);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].assignment_id, removed[5].id);
  EXPECT_EQ(list[1].assignment_id, kept.id);
}

}  // namespace
}  // namespace qm::app
