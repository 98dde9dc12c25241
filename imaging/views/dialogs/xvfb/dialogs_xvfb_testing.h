// Test support of the file dialogs' Xvfb program: its one X server and
// backend, and each test's application and screen on them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "imaging/io/core/ieformats.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/forms.h"

// Registered once for the whole program, whichever test file includes it.
inline const auto* const kDialogsXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

template <class TBase = ::testing::Test>
class TDialogsXvfbTest : public TBase {
 protected:
  void SetUp() override {
    ASSERT_NE(gWorld, nullptr);
    if (!gWorld->SkipReason.empty()) GTEST_SKIP() << gWorld->SkipReason;
    ASSERT_TRUE(gWorld->FailReason.empty()) << gWorld->FailReason;
    Scr = std::make_unique<TScreen>(nullptr);
    App = std::make_unique<TApplication>(nullptr);
    App->SetTitle("Pictoval");
    IEInitImageIO();
  }
  void TearDown() override {
    App.reset();
    Scr.reset();
  }

  std::unique_ptr<TScreen> Scr;
  std::unique_ptr<TApplication> App;
};
