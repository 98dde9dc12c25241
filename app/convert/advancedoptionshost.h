// The window interface moved below the tab, to the options' own library;
// kept for the files that include it from here.
#pragma once

#include "app/options/advancedoptionshost.h"
