#pragma once
// The unit Zyfile: the helper routines for texts, numbers, dates, paths, files and folders.

#include "shared/core/ZyfileText.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/ZyfileNamedVars.h"
#include "shared/core/ZyfileShell.h"
