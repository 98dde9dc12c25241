// Test support of the file dialogs' Xvfb program: its one X server and
// backend, and each test's application and screen on them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "imaging/io/core/ieformats.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

// Registered once for the whole program, whichever test file includes it.
inline const auto* const kDialogsXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

template <class TBase = ::testing::Test>
class TDialogsXvfbTest : public TXvfbFormsTest<TBase> {
 protected:
  void SetUp() override {
    TXvfbFormsTest<TBase>::SetUp();
    if (!this->Ready()) return;
    this->App->SetTitle("Pictoval");
    IEInitImageIO();
  }
};
