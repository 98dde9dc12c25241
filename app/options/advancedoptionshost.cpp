/*
 * Keeps one factory in a function-local static; registering replaces it by move, finding returns a
 * copy.
 */
#include "app/options/advancedoptionshost.h"

#include <utility>

namespace {
TAdvancedOptionsFactory& Factory() {
  static TAdvancedOptionsFactory factory;
  return factory;
}
}  // namespace

void RegisterAdvancedOptionsFactory(TAdvancedOptionsFactory F) { Factory() = std::move(F); }

TAdvancedOptionsFactory FindAdvancedOptionsFactory() { return Factory(); }
