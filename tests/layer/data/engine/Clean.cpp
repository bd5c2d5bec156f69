#include <qpdf/QPDF.hh>
#include "QrnCatalog.h"
#include "PlatformLog.h"
#include <zlib.h>
