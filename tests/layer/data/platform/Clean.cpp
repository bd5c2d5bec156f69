#include "PlatformLogLine.h"
#include "PlatformLog.h"
#include <string>
#include <unistd.h>
#include <sys/stat.h>
