#include "shared/core/BoxedAppHelper.h"

#include <cerrno>
#include <stdexcept>

#include "platform/FileOutput.h"
#include "shared/core/ZyLog.h"

bool IsVirtualZoneInitialized() { return false; }

std::unique_ptr<std::ofstream> CreateOutputStream(const std::string& fileName, bool isVirtual) {
    try {
        if (isVirtual) {
            // Only this branch of the virtual side exists: the zone is never initialised.
            GetLog().Error("Cannot create virtual file, because Virtual Zone was not initialized!");
            return nullptr;
        }
        // A new file: a file or link of the name goes first, so a link is never written through.
        if (!ClearForNewFile(fileName)) {
            GetLog().Error(OsErrorMessage("creating the file in the real file system failed!", fileName, errno));
            return nullptr;
        }
        errno = 0;
        auto stream = std::make_unique<std::ofstream>(fileName, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!stream->is_open()) {
            const int code = errno;
            GetLog().Error("creating the file in the real file system failed! (windows error:" +
                           std::to_string(code) + ")");
            return nullptr;
        }
        return stream;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Exception while creating virtual file.", e);
        return nullptr;
    }
}

int VirtualRegisterComServer(const std::string& fileName) {
    throw std::runtime_error("Cannot register " + fileName + ", because Virtual Zone was not initialized!");
}
