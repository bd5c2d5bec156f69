#include "shared/core/AppVersionRecord.h"

#include <cstring>

#include "AppVersion.h"
#include "platform/LittleEndian.h"

// The record of this build. Its own section keeps it findable; "used" keeps the compiler from
// dropping it, and the link option of corvantis_link_version_record keeps the linker from it.
extern "C" __attribute__((used, section(".corvantis_ver"))) const TVersionRecordBytes CorvantisVersionRecord =
    MakeVersionRecord(CORVANTIS_VERSION_MAJOR, CORVANTIS_VERSION_MINOR, CORVANTIS_VERSION_RELEASE,
                      CORVANTIS_VERSION_BUILD);

bool ParseVersionRecord(const unsigned char* p, std::uint16_t& major, std::uint16_t& minor,
                        std::uint16_t& release, std::uint16_t& build) {
    using namespace versionrecord;
    if (std::memcmp(p, kMarker, sizeof kMarker) != 0) return false;
    if (std::memcmp(p + 28, kEnd, sizeof kEnd) != 0) return false;
    if (GetLe32(p + 24) != Fnv1a(p, kCheckOffset)) return false;
    major = GetLe16(p + 16);
    minor = GetLe16(p + 18);
    release = GetLe16(p + 20);
    build = GetLe16(p + 22);
    return true;
}
