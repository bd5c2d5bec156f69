// Benchmark of the self-extracting stub: builds a 200 MB single-file publication (half
// compressible text, half incompressible bytes), unpacks it alternately with the stub and with
// Info-ZIP unzip, and prints the median times, their ratio and the stub's stripped size.
//
// Usage: bench_stub [rounds] [megabytes]      (defaults: 5 rounds, 200 MB)
// Goals: stub/unzip ratio at most 1.0, stripped stub at most 256 KiB.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

using namespace bench;

// Text that deflates about as well as documents do: words in varying order.
void WriteText(const fs::path& file, size_t size, uint32_t seed) {
    static const char* const words[] = {"Katalog", "Seite", "Preis", "Artikel", "Lieferung", "Bestellung",
                                        "the", "publication", "reader", "document", "chapter", "index",
                                        "2024", "Nummer", "Beschreibung", "Farbe", "Größe", "und", "oder"};
    std::mt19937 gen(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[gen() % (sizeof words / sizeof words[0])];
        text += (gen() % 12 == 0) ? "\n" : " ";
    }
    text.resize(size);
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The bytes of the files below the folder; the stub's record of what it unpacked is not counted.
uintmax_t TreeSize(const fs::path& root) {
    uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename() != ".yarvstub.record") total += e.file_size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const size_t megabytes = argc > 2 ? static_cast<size_t>(std::max(8, std::atoi(argv[2]))) : 200;
    const fs::path stub = fs::path(CORVANTIS_BIN_DIR) / "yarvstub";
    if (!fs::exists(stub)) {
        std::fprintf(stderr, "yarvstub not found at %s\n", stub.c_str());
        return 1;
    }
    TempFolder temp("bench-stub");

    // Stripped size: what a publication actually carries.
    const fs::path stripped = temp.path / "yarvstub.stripped";
    if (Run({"strip", "-o", stripped.string(), stub.string()}) != 0) {
        std::fprintf(stderr, "strip failed\n");
        return 1;
    }
    const uintmax_t strippedSize = fs::file_size(stripped);

    // Content: four text files and four random files, half the size each.
    const fs::path content = temp.path / "content";
    fs::create_directories(content / "text");
    fs::create_directories(content / "media");
    const size_t part = megabytes * 1024 * 1024 / 8;
    for (int i = 0; i < 4; ++i) {
        WriteText(content / "text" / ("chapter" + std::to_string(i) + ".txt"), part, 100 + i);
        WriteRandom(content / "media" / ("clip" + std::to_string(i) + ".bin"), part, 200 + i);
    }
    std::printf("Building a %zu MB publication...\n", megabytes);
    std::fflush(stdout);
    const fs::path zip = temp.path / "archive.zip";
    if (Run({"zip", "-q", "-r", zip.string(), "."}, RunOptions::In(content)) != 0) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    const uintmax_t contentSize = TreeSize(content);
    fs::remove_all(content);

    const fs::path medium = temp.path / "medium";
    fs::create_directories(medium);
    const fs::path publication = medium / "Bench.exe";
    if (!AppendZipToStub(stripped, zip, publication)) return 1;

    const fs::path stubOut = medium / "Bench";
    const fs::path unzipOut = temp.path / "unzipped";
    std::vector<double> stubTimes;
    std::vector<double> unzipTimes;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which tool goes first, so neither always meets a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            const bool stubTurn = (round + turn) % 2 == 0;
            int rc = 0;
            if (stubTurn) {
                fs::remove_all(stubOut);
                stubTimes.push_back(Timed([&] { rc = Run({publication.string()}); }));
                if (rc != 0 || TreeSize(stubOut) != contentSize) {
                    std::fprintf(stderr, "the stub failed (exit %d)\n", rc);
                    return 1;
                }
            } else {
                fs::remove_all(unzipOut);
                unzipTimes.push_back(
                    Timed([&] { rc = Run({"unzip", "-q", "-o", publication.string(), "-d", unzipOut.string()}); }));
                if (rc != 0 || TreeSize(unzipOut) != contentSize) {
                    std::fprintf(stderr, "unzip failed (exit %d)\n", rc);
                    return 1;
                }
            }
        }
    }

    const double stubMedian = Median(stubTimes);
    const double unzipMedian = Median(unzipTimes);
    const double ratio = stubMedian / unzipMedian;
    std::printf("publication: %.1f MB (%.1f MB unpacked), %d rounds\n",
                static_cast<double>(fs::file_size(publication)) / 1048576.0,
                static_cast<double>(contentSize) / 1048576.0, rounds);
    std::printf("stub   median: %.3f s\n", stubMedian);
    std::printf("unzip  median: %.3f s\n", unzipMedian);
    std::printf("ratio stub/unzip: %.2f (goal <= 1.00) %s\n", ratio, ratio <= 1.0 ? "met" : "NOT met");
    std::printf("stripped stub size: %ju bytes (%.1f KiB, goal <= 256 KiB) %s\n", strippedSize,
                static_cast<double>(strippedSize) / 1024.0, strippedSize <= 256 * 1024 ? "met" : "NOT met");
    return 0;
}
