// Benchmark of the media-encryption library: encrypts one large medium with EncryptMediaFileA
// and, in the same run and on the same file, with "openssl enc -aes-256-ctr" deriving its key
// the same way (PBKDF2-SHA256, same iteration count), alternating the two; prints the median
// times, MB/s and the ratio, and the fixed cost of the key derivation alone. For reference it
// also times openssl with a raw key (no derivation at all).
//
// Usage: bench_video_encryption [rounds] [megabytes]      (defaults: 3 rounds, 500 MB)
// Goal: yarvcrypt at least 0.8 times the speed of openssl enc.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "yarvcrypt.h"

namespace {

using namespace bench;

// Must match the library's iteration count, so both sides pay the same key derivation.
constexpr int kIterations = 600000;
constexpr const char* kKey = "benchmark video key";

// Reads the file once so that both sides start from the page cache.
void Warm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(8u << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const size_t megabytes = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 500;
    const double mb = static_cast<double>(megabytes);

    TempFolder temp("bench-video");
    const fs::path source = temp.path / "video.mp4";
    const fs::path ours = temp.path / "video.mp4.moskvideo";
    const fs::path theirs = temp.path / "video.mp4.openssl";
    const fs::path empty = temp.path / "empty.mp4";
    WriteRandom(source, megabytes << 20, 20240501);
    std::ofstream(empty, std::ios::binary).flush();
    if (InitCheckMedia() != YARVCRYPT_OK) {
        std::fprintf(stderr, "the library could not start\n");
        return 1;
    }

    const std::vector<std::string> openssl = {
        "openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter", std::to_string(kIterations), "-md", "sha256",
        "-pass", "env:BENCH_VIDEO_KEY", "-in", source.string(), "-out", theirs.string()};
    const std::vector<std::string> env = {std::string("BENCH_VIDEO_KEY=") + kKey};
    const std::vector<std::string> opensslRaw = {
        "openssl", "enc", "-aes-256-ctr", "-K", std::string(64, 'a'), "-iv", std::string(32, 'b'),
        "-in", source.string(), "-out", theirs.string()};

    std::vector<double> oursTimes, theirTimes, rawTimes, kdfTimes;
    for (int round = 0; round < rounds; ++round) {
        fs::remove(ours);
        fs::remove(theirs);
        Warm(source);
        int result = 0;
        oursTimes.push_back(Timed([&] { result = EncryptMediaFileA(source.c_str(), ours.c_str(), kKey, 1, 0); }));
        if (result != YARVCRYPT_OK) {
            std::fprintf(stderr, "EncryptMediaFileA failed with %d\n", result);
            return 1;
        }
        fs::remove(ours);
        Warm(source);
        int exitCode = 0;
        theirTimes.push_back(Timed([&] { exitCode = Run(openssl, RunOptions().WithEnv(env).ShowErrors()); }));
        if (exitCode != 0) {
            std::fprintf(stderr, "openssl enc failed (exit code %d)\n", exitCode);
            return 1;
        }
        fs::remove(theirs);
        Warm(source);
        rawTimes.push_back(Timed([&] { exitCode = Run(opensslRaw, RunOptions().ShowErrors()); }));
        if (exitCode != 0) {
            std::fprintf(stderr, "openssl enc with a raw key failed (exit code %d)\n", exitCode);
            return 1;
        }
        kdfTimes.push_back(Timed([&] {
            EncryptMediaFileA(empty.c_str(), (temp.path / "empty.moskvideo").c_str(), kKey, 1, 0);
        }));
    }

    const double t1 = Median(oursTimes);
    const double t2 = Median(theirTimes);
    std::printf("medium: %zu MB, %d rounds (median), key derivation PBKDF2-SHA256 x %d on both sides\n", megabytes,
                rounds, kIterations);
    std::printf("yarvcrypt EncryptMediaFileA (AES-256-GCM): %8.3f s  %8.1f MB/s\n", t1, mb / t1);
    std::printf("openssl enc -aes-256-ctr:                  %8.3f s  %8.1f MB/s\n", t2, mb / t2);
    std::printf("speed ratio yarvcrypt/openssl:             %8.2f  (goal >= 0.80)\n", t2 / t1);
    const double t3 = Median(rawTimes);
    std::printf("openssl enc -aes-256-ctr, raw key:         %8.3f s  %8.1f MB/s  (ratio %.2f)\n", t3, mb / t3,
                t3 / t1);
    std::printf("key derivation alone (empty medium):       %8.3f s\n", Median(kdfTimes));
    return 0;
}
