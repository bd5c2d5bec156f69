#include "PlatformLogLine.h"
  #  include "internal/Other.h"
