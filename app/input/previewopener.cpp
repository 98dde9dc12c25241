/*
 * Keeps one opener in a function-local static and forwards each preview request to it, doing
 * nothing while none is registered.
 */
#include "app/input/previewopener.h"

#include <utility>

namespace {
TPreviewOpener& Registered() {
  static TPreviewOpener opener;
  return opener;
}
}  // namespace

void RegisterPreviewOpener(TPreviewOpener Opener) { Registered() = std::move(Opener); }

void OpenPreviewWindow(TComponent* Owner, const TPreviewRequest& Request) {
  if (Registered()) Registered()(Owner, Request);
}
