// What the skinned controls' window tests share: the skin they draw with and
// a form to hold the control under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/vcl/forms.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"

// The ninth skin of the build's stored ones; null (with a test failure) when it does not load.
inline std::unique_ptr<TbsSkinData> LoadTestSkin() {
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  if (!skin->LoadCompressedStoredSkin(&container)) {
    ADD_FAILURE() << "the test skin did not load";
    return nullptr;
  }
  return skin;
}

// A single-border form at (100, 100), 360 pixels wide.
inline std::unique_ptr<TForm> MakeTestForm(int32_t Height) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(TBorderStyle::bsSingle);
  form->SetBounds(100, 100, 360, Height);
  return form;
}
