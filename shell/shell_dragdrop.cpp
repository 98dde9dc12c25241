/*
 * Reads dropped or copied file names in the CF_HDROP format and maps paste and drop results to the
 * program's operation codes. The drag source and drop target wrap drags for the shell controls.
 * The target forwards each call to its handler only while its control is set. Once the control is
 * gone, it reports DROPEFFECT_NONE and E_UNEXPECTED.
 */
#include "shell/shell_dragdrop.h"

#include <sys/stat.h>

#include <vector>

#include "platform/gui/win_clipboard.h"

namespace {

std::unique_ptr<TStringList> DropBlockToList(HDROP Drop) {
  auto files = std::make_unique<TStringList>();
  if (Drop == 0) return files;
  for (const String& name : DragQueryFiles(Drop)) files->Add(name);
  return files;
}

}  // namespace

// Read in one opening: another program holding the clipboard is asked once.
std::unique_ptr<TStringList> ClipboardFileList() {
  // If the clipboard cannot be opened, the result is an empty list rather than a failure.
  if (!OpenClipboard(nullptr)) return std::make_unique<TStringList>();
  auto files = DropBlockToList(GetClipboardData(CF_HDROP));
  CloseClipboard();
  return files;
}

std::unique_ptr<TStringList> DataObjectFileList(IDataObject* Data) {
  if (Data == nullptr) return std::make_unique<TStringList>();
  FORMATETC format;
  format.cfFormat = CF_HDROP;
  STGMEDIUM medium;
  // A data object without an HDROP gives an empty list; the medium is released only after the
  // names are copied out.
  if (Data->GetData(&format, &medium) != S_OK) return std::make_unique<TStringList>();
  auto files = DropBlockToList(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return files;
}

bool ShellPathExists(const String& Path) {
  struct stat st;
  // lstat is used, so a dangling link still counts as existing.
  return !Path.empty() && ::lstat(Path.c_str(), &st) == 0;
}

int32_t PasteOperation(TStrings* Files) {
  // With no files, or with the first path still present, the paste counts as a copy; once the
  // first source is gone, it counts as a move.
  const bool copied = Files == nullptr || Files->Count() == 0 || ShellPathExists(Files->Strings(0));
  return copied ? ZavOperationPasteCopied : ZavOperationPasteMoved;
}

int32_t DropOperation(uint32_t Effect) {
  // Only a single effect maps to a code; COPY|MOVE together, or none, gives 0.
  switch (Effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) {
    case DROPEFFECT_COPY: return ZavOperationDropCopy;
    case DROPEFFECT_MOVE: return ZavOperationDropMove;
    case DROPEFFECT_LINK: return ZavOperationDropLink;
    default: return 0;
  }
}

HRESULT TShellDropSource::QueryContinueDrag(bool EscapePressed, uint32_t KeyState) {
  // Pressing Escape or any button in ZavDropButtons other than FButton cancels; releasing FButton
  // drops.
  if (EscapePressed || (KeyState & (FButton ^ ZavDropButtons)) != 0) return DRAGDROP_S_CANCEL;
  return (KeyState & FButton) != 0 ? S_OK : DRAGDROP_S_DROP;
}

bool TShellDropTarget::Alive(uint32_t* Effect) {
  if (FControl) return true;
  if (Effect != nullptr) *Effect = DROPEFFECT_NONE;
  return false;
}

HRESULT TShellDropTarget::DragEnter(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  return Alive(Effect) ? FHandler->DragEnter(Data, KeyState, Point, Effect) : E_UNEXPECTED;
}

HRESULT TShellDropTarget::DragOver(uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  return Alive(Effect) ? FHandler->DragOver(KeyState, Point, Effect) : E_UNEXPECTED;
}

HRESULT TShellDropTarget::DragLeave() { return Alive(nullptr) ? FHandler->DragLeave() : S_OK; }

HRESULT TShellDropTarget::Drop(IDataObject* Data, uint32_t KeyState, POINTL Point, uint32_t* Effect) {
  return Alive(Effect) ? FHandler->Drop(Data, KeyState, Point, Effect) : E_UNEXPECTED;
}

bool RegisterShellDropTarget(HWND Window, TComponent* Control, IShellDropHandler* Handler) {
  auto* target = new TShellDropTarget(Control, Handler);
  const HRESULT hr = RegisterDragDrop(Window, target);
  // RegisterDragDrop holds its own reference, so this one is given back.
  target->Release();
  return SUCCEEDED(hr);
}
