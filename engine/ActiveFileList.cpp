/*
 * Chooses by the project's video flag between two lists the caller owns, returned by reference.
 */
#include "engine/ActiveFileList.h"

#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"

IQrnFileList& ActiveFileList(const TQrnConfig& config, TQrnFiles& files, TQrnVideoFiles& videoFiles) {
    if (config.IsVideoProject) return videoFiles;
    return files;
}
