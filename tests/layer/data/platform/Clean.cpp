#include "PlatformLogLine.h"
#include "PlatformLog.h"
#include <string>
