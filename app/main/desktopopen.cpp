/*
 * Opens a file or web address with the desktop's program for it and, when that fails, shows a
 * warning naming the failure with the target in a selected read-only field below the message, so
 * the user can copy it. OpenWithDesktop and ReportFailedLaunch both end in ShowCannotOpen.
 * ShowCannotOpen builds the skinned message form and hands it to AddTargetField, which widens the
 * form, moves the buttons down and places the field before the form is shown modally.
 */
#include "app/main/desktopopen.h"

#include <algorithm>
#include <memory>

#include "app/main/bconvert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shellapi.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"

namespace {

constexpr int32_t kFieldHeight = 21;
constexpr int32_t kFieldGap = 10;
constexpr int32_t kMaxFieldWidth = 560;

bool IsWebAddress(const String& Target) { return Target.rfind("http://", 0) == 0 || Target.rfind("https://", 0) == 0; }

// Target below the message in a read-only field that takes the focus with
// all of it selected; the form widens for it (up to a limit: the field
// scrolls beyond) and the buttons move down and stay centred.
void AddTargetField(TbsMessageForm* F, TbsSkinData* Skin, const String& Target) {
  TbsSkinStdLabel* label = F->MessageLabel();
  auto* field = new TbsSkinCustomEdit(F);
  field->SetName("Target");
  field->SetParent(F);
  field->SetSkinData(Skin);
  field->SetReadOnly(true);
  field->SetText(Target);
  const int32_t left = label->Left();
  F->Canvas()->Font()->Assign(field->Font());
  // 16 pixels past the text's width in the field's font. For a label at left 10 and a 300-pixel
  // path, the field is 316 wide and the form at least 346.
  const int32_t width = std::min(F->Canvas()->TextWidth(Target) + 16, kMaxFieldWidth);
  const int32_t oldWidth = F->ClientWidth();
  F->SetClientWidth(std::max(oldWidth, left + width + 20));
  F->SetClientHeight(F->ClientHeight() + kFieldHeight + kFieldGap);
  // The buttons keep their centre by moving half the widening. A form grown from 300 to 346 moves
  // them 23 to the right, and down by the field's height and gap (31).
  const int32_t shift = (F->ClientWidth() - oldWidth) / 2;
  for (int32_t i = 0; i < F->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TbsSkinButton*>(F->Controls(i)))
      b->SetBounds(b->Left() + shift, b->Top() + kFieldHeight + kFieldGap, b->Width(), b->Height());
  // Placed after the resize so it fills the widened client area less its margins; a target wider
  // than kMaxFieldWidth scrolls inside it.
  field->SetBounds(left, label->Top() + label->Height() + kFieldGap, F->ClientWidth() - left - 20, kFieldHeight);
  F->SetActiveControl(field);
  field->SelectAll();
}

}  // namespace

void ShowCannotOpen(const String& Target, const String& Why) {
  // Nothing is shown once the application is gone or shutting down.
  if (Application == nullptr || Application->Terminated()) return;
  TbsSkinData* skin = MainWindow() != nullptr ? MainWindow()->bsSkinData1 : nullptr;
  TbsSkinMessage messager(nullptr);
  messager.SetSkinData(skin);
  messager.SetCtrlSkinData(skin);
  const bool web = IsWebAddress(Target);
  const String text = String(web ? "No program could open this web address." : "No program could open this file.") +
                      "\n" + Why + "\n\n" +
                      (web ? "You can copy the address into a browser:" : "You can copy its path to open it yourself:");
  // The form is owned here and freed after the modal loop returns.
  std::unique_ptr<TbsMessageForm> f(
      messager.CreateMessageForm(text, TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}));
  AddTargetField(f.get(), skin, Target);
  f->ShowModal();
}

void OpenWithDesktop(const String& Target) {
  const HWND owner = Application != nullptr ? Application->Handle() : nullptr;
  const uintptr_t r = ShellExecuteResult(ShellExecute(owner, "open", Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success with a value above 32; lower values are error codes.
  if (r > 32) return;
  const bool missing = r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND;
  ShowCannotOpen(Target, missing ? "It was not found." : "No program that opens files and web addresses was found.");
}

void ReportFailedLaunch(const String& Target, const String& Opener, int32_t Status) {
  ShowCannotOpen(Target,
                 ExtractFileName(Opener) + " could not open it (it ended with status " + IntToStr(Status) + ").");
}
