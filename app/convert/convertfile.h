// The convert tab's side of the conversion road: its message boxes answer
// the road's questions, and the tab's entry point converts one file with the
// tab's controls and the live output options.
#pragma once

#include "app/batch/convertroad.h"

class TbsSkinMessage;

// The overwrite question and the error box as the tab's skinned message
// boxes.
class TMessageBoxQuestions final : public IConvertQuestions {
 public:
  explicit TMessageBoxQuestions(TbsSkinMessage* Messager) : FMessager(Messager) {}
  TOverwriteReply AskOverwrite(const String& Text) override;
  bool ShowError(const String& Text) override;

 private:
  TbsSkinMessage* FMessager;
};
