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
  EXPECT_TRUE(AwaitSystemAwake(HangCeilingMs()));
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
    EXPECT_TRUE(AwaitSystemAwake(HangCeilingMs()));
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
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  EXPECT_FALSE(AwaitSystemAwake(HangCeilingMs()));
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  TSystemAwake awake;
  EXPECT_FALSE(AwaitSystemAwake(HangCeilingMs()));
  EXPECT_FALSE(awake.Held());
}

// A login manager that answers late holds up no caller: the request stands
// while the answer is out, and the lock is taken when it comes. A lock whose
// answer comes after the request ended is released at once.
TEST(PowerRequest, ALateAnswerHoldsUpNoCaller) {
  REQUIRE_TOOL("dbus-daemon", "dbus-daemon");
  TStandInLoginBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "the stand-in bus did not start";
  TSystemBusAt at(bus.Address());
  TSystemAwakeDeadline deadline;
  for (const bool endsFirst : {false, true}) {
    SCOPED_TRACE(endsFirst ? "the request ends first" : "the answer comes first");
    const size_t lock = bus.Calls().size();
    bus.Hold();
    {
      TSystemAwake awake;
      ASSERT_TRUE(bus.AwaitCall(lock));
      EXPECT_FALSE(awake.Held());
      if (!endsFirst) {
        bus.Answer();
        EXPECT_TRUE(AwaitSystemAwake(HangCeilingMs()));
        EXPECT_TRUE(awake.Held());
        EXPECT_TRUE(bus.Held(lock));
      }
    }
    bus.Answer();
    EXPECT_TRUE(bus.AwaitRelease(lock));
    EXPECT_EQ(bus.Calls().size(), lock + 1);
  }
}

// A bus that takes the connection and never answers holds up no caller, and
// keeps no connection: the ask lets go of it when the request ends, or at its
// deadline while the request stands.
TEST(PowerRequest, ASilentBusKeepsNoConnection) {
  TSilentBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "the silent bus could not be made";
  TSystemBusAt at(bus.Address());
  {
    TSystemAwakeDeadline deadline;
    TSystemAwake awake;
    ASSERT_TRUE(bus.AwaitClient());
    EXPECT_FALSE(bus.HungUp());
    EXPECT_FALSE(awake.Held());
  }
  EXPECT_TRUE(bus.AwaitHangUp());
  TSystemAwakeDeadline deadline(1);
  TSystemAwake awake;
  ASSERT_TRUE(bus.AwaitClient());
  EXPECT_TRUE(bus.AwaitHangUp());
  EXPECT_FALSE(AwaitSystemAwake(HangCeilingMs()));
  EXPECT_FALSE(awake.Held());
}

}  // namespace
