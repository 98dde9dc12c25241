#include "platform/rtl/power.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/loginbus_testing.h"

namespace {

// The continuous request takes one idle lock of the login manager, which a
// second request keeps and the end of the request releases; a one-off
// request takes none.
TEST(PowerRequest, TakesOneIdleLockOfTheLoginManagerUntilTheRequestEnds) {
  REQUIRE_TOOL("dbus-daemon", "dbus-daemon");
  TStandInLoginBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "the stand-in bus did not start";
  TSystemBusAt at(bus.Address());
  EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  EXPECT_TRUE(bus.Calls().empty());
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  ASSERT_EQ(bus.Calls().size(), 1u);
  const TStandInLoginBus::TInhibit call = bus.Calls()[0];
  EXPECT_EQ(call.What, "idle");
  EXPECT_EQ(call.Mode, "block");
  EXPECT_FALSE(call.Who.empty());
  EXPECT_FALSE(call.Why.empty());
  EXPECT_TRUE(bus.Held(0));
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(bus.Calls().size(), 1u);
  EXPECT_TRUE(bus.Held(0));
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_TRUE(bus.AwaitRelease(0));
}

// The holder releases the lock wherever its scope is left; an inner holder
// leaves it to the outer one.
TEST(PowerRequest, TheHolderReleasesTheLockWhereverItsScopeIsLeft) {
  REQUIRE_TOOL("dbus-daemon", "dbus-daemon");
  TStandInLoginBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "the stand-in bus did not start";
  TSystemBusAt at(bus.Address());
  try {
    TSystemAwake outer;
    EXPECT_TRUE(outer.Held());
    {
      TSystemAwake inner;
      EXPECT_TRUE(inner.Held());
    }
    ASSERT_EQ(bus.Calls().size(), 1u);
    EXPECT_TRUE(bus.Held(0));
    throw std::runtime_error("the run failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(bus.AwaitRelease(0));
}

// Where no bus answers nothing is held, and the caller goes on.
TEST(PowerRequest, WithoutABusNothingIsHeld) {
  TSystemBusAt at(kNoBusAddress);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), 0u);
  TSystemAwake awake;
  EXPECT_FALSE(awake.Held());
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

}  // namespace
