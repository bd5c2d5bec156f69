#pragma once
// The unit Zyfile: the helper routines for texts, numbers, dates, paths, files and folders.

#include "ZyfileText.h"
#include "ZyfilePath.h"
#include "ZyfileScramble.h"
#include "ZyfileNamedVars.h"
#include "ZyfileShell.h"
