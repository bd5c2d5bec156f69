#include "shared/core/ZyLog.h"
#include "pdfviewer/ViewerThing.h"
