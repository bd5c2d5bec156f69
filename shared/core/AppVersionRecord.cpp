#include "AppVersionRecord.h"

#include <cstring>

#include "AppVersion.h"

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
    const std::uint32_t check = static_cast<std::uint32_t>(p[24]) | (static_cast<std::uint32_t>(p[25]) << 8) |
                                (static_cast<std::uint32_t>(p[26]) << 16) |
                                (static_cast<std::uint32_t>(p[27]) << 24);
    if (check != Fnv1a(p, kCheckOffset)) return false;
    auto word = [p](std::size_t at) {
        return static_cast<std::uint16_t>(p[at] | (static_cast<unsigned>(p[at + 1]) << 8));
    };
    major = word(16);
    minor = word(18);
    release = word(20);
    build = word(22);
    return true;
}
