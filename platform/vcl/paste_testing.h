// The paste table of every edit (included by *_test.cpp only): with the
// whole text selected, Ctrl+V, Shift+Insert and WM_PASTE (what the context
// menu's Paste sends) each meet text, a picture, nothing and a clipboard
// without owner. Without text nothing changes: the text, the selection and
// the undo buffer stay. With text the selection is replaced.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "platform/gui/clipboard_testing.h"
#include "platform/vcl/vcl_testing.h"

enum class TPasteWay { CtrlV, ShiftInsert, Message };

inline const char* PasteWayName(TPasteWay W) {
  switch (W) {
    case TPasteWay::CtrlV: return "Ctrl+V";
    case TPasteWay::ShiftInsert: return "Shift+Insert";
    case TPasteWay::Message: return "WM_PASTE";
  }
  return "?";
}

// Edit is the window that has the focus and the text: an edit itself, or
// the edit a combo box holds.
inline void CheckPasteTable(TVclTest& T, HWND Edit) {
  const String folder = "/home/user/converted";
  const auto sel = [Edit] {
    int32_t a = 0, b = 0;
    SendMessage(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return std::make_pair(a, b);
  };
  for (TClipHolds holds : {TClipHolds::Text, TClipHolds::Picture, TClipHolds::Nothing, TClipHolds::NoOwner}) {
    for (TPasteWay way : {TPasteWay::CtrlV, TPasteWay::ShiftInsert, TPasteWay::Message}) {
      SCOPED_TRACE(String(ClipHoldsName(holds)) + ", " + PasteWayName(way));
      SetFocus(Edit);
      T.Pump();
      // WM_SETTEXT empties the undo buffer.
      SendMessage(Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
      SendMessage(Edit, EM_SETSEL, 0, -1);
      TClipboardState clip(holds, Edit);
      if (way == TPasteWay::CtrlV) T.Press('V', hkCtrl);
      if (way == TPasteWay::ShiftInsert) T.Press(VK_INSERT, hkShift);
      if (way == TPasteWay::Message) SendMessage(Edit, WM_PASTE, 0, 0);
      T.Pump();
      const bool text = holds == TClipHolds::Text;
      EXPECT_EQ(GetWindowTextString(Edit), text ? String("pasted") : folder);
      EXPECT_EQ(sel(), text ? std::make_pair(6, 6) : std::make_pair(0, int32_t(folder.size())));
      EXPECT_EQ(SendMessage(Edit, EM_CANUNDO, 0, 0) != 0, text) << "an undo step";
    }
  }
}
