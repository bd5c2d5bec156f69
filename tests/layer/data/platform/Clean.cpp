#include "platform/internal/PlatformLogLine.h"
#include "platform/PlatformLog.h"
#include <string>
#include <unistd.h>
#include <sys/stat.h>
