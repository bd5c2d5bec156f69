#include "platform/internal/PlatformLogLine.h"
  #  include "internal/Other.h"
