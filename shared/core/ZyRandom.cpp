/*
 * Supplies random bytes and unbiased bounded numbers through one replaceable process-wide source.
 * RandomBelow asks RandomSource for the current source at each draw, so a newly installed one
 * serves the next draw.
 */
#include "shared/core/ZyRandom.h"

#include <openssl/rand.h>

#include <atomic>
#include <climits>
#include <stdexcept>

#include "platform/OpenSslError.h"

namespace {

TCryptoRandomSource gCryptoSource;
std::atomic<IRandomSource*> gSource{nullptr};

}  // namespace

void TCryptoRandomSource::Fill(std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        // RAND_bytes takes an int length, so a request above INT_MAX is filled in several chunks.
        const int chunk = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(buffer, chunk) != 1) throw std::runtime_error(OpenSslFailure("The random generator failed"));
        buffer += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

void SetRandomSource(IRandomSource* source) { gSource.store(source); }

IRandomSource& RandomSource() {
    IRandomSource* s = gSource.load();
    return s ? *s : gCryptoSource;
}

std::uint32_t RandomBelow(std::uint32_t bound) {
    if (bound <= 1) return 0;
    // Values at or above the largest multiple of bound are drawn again, so every result is
    // equally likely.
    const std::uint64_t range = 0x100000000ULL;
    // For bound 10 the limit is 4294967290: the six values from there to 4294967295 are drawn
    // again, as they would favour the results 0 to 5.
    const std::uint64_t limit = range - range % bound;
    for (;;) {
        std::uint8_t b[4];
        RandomSource().Fill(b, sizeof b);
        const std::uint64_t v = (std::uint64_t{b[0]} << 24) | (std::uint64_t{b[1]} << 16) |
                                (std::uint64_t{b[2]} << 8) | std::uint64_t{b[3]};
        if (v < limit) return static_cast<std::uint32_t>(v % bound);
    }
}
