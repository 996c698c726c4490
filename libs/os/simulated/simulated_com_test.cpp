#include "os/simulated/simulated_com.h"

#include <thread>

#include <gtest/gtest.h>

#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"

namespace qm::os {
namespace {

TEST(Com, EachThreadEntersOneKindOfApartment) {
  SimulatedCom com;
  std::jthread([&] {
    EXPECT_EQ(com.co_initialize_ex(kCoinitApartmentThreaded), kSOk);
    EXPECT_EQ(com.co_initialize_ex(kCoinitApartmentThreaded), kSFalse);
    EXPECT_EQ(com.co_initialize_ex(kCoinitMultithreaded), kRpcEChangedMode);
    com.co_uninitialize();
    com.co_uninitialize();
    com.co_uninitialize();  // one too many
    auto record = com.apartment_of(current_thread_id());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->apartment, Apartment::kSingleThreaded);
    EXPECT_EQ(record->initialisations, 2u);
    EXPECT_EQ(record->uninitialisations, 2u);
    EXPECT_EQ(record->unbalanced, 1u);
    EXPECT_EQ(com.co_initialize_ex(kCoinitMultithreaded), kSOk) << "left, it may enter the other kind";
  }).join();
  EXPECT_FALSE(com.apartment_of(current_thread_id()));
  com.set_initialize_failure(kEInvalidArg);
  EXPECT_EQ(com.co_initialize_ex(kCoinitApartmentThreaded), kEInvalidArg);
  EXPECT_FALSE(com.apartment_of(current_thread_id()));
}

}  // namespace
}  // namespace qm::os
