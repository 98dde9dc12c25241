// The base of a window test of forms on the private X server: the world
// checked, and the screen and application objects made before each test and
// freed after it. A derived SetUp calls this one first and returns unless
// Ready(); a derived TearDown frees its own windows, then calls this one.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/forms.h"

template <class TBase = ::testing::Test>
class TXvfbFormsTest : public TBase {
 protected:
  void SetUp() override {
    REQUIRE_XVFB_WORLD();
    Scr = std::make_unique<TScreen>(nullptr);
    App = std::make_unique<TApplication>(nullptr);
  }
  void TearDown() override {
    App.reset();
    Scr.reset();
  }
  // The world is there and SetUp went through.
  bool Ready() const { return App != nullptr && !TBase::IsSkipped() && !TBase::HasFatalFailure(); }

  std::unique_ptr<TScreen> Scr;
  std::unique_ptr<TApplication> App;
};
