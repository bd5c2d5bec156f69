#include <qpdf/QPDF.hh>
#include "engine/QrnCatalog.h"
#include "platform/PlatformLog.h"
#include <zlib.h>
