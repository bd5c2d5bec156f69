// Controls of YarvWidgets.h (header-only; this unit lets the build generate their meta code).
#include "generator/YarvWidgets.h"
