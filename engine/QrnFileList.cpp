/*
 * Selects the active list by IsVideoProject, returning a reference to the caller's own object, not
 * a copy.
 */
#include "QrnFileList.h"

#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"

IQrnFileList& ActiveFileList(const TQrnConfig& config, TQrnFiles& files, TQrnVideoFiles& videoFiles) {
    if (config.IsVideoProject) return videoFiles;
    return files;
}
