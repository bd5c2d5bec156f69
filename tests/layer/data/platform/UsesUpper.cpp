#include "ZyLog.h"
#include "ViewerThing.h"
