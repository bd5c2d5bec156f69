// An engine unit reaching into the viewer control, which the engine does not build on.
#include "pdfviewer/ViewerThing.h"
#include "platform/PlatformLog.h"
