// Benchmark of the self-extracting stub against bsdtar on a publication of stored PDF documents:
// many files of a few kilobytes to two megabytes in a few dozen folders (1 GB by default), kept
// uncompressed in the archive as the generator keeps PDF documents. What differs is the cost per
// file: the stub writes each file beside its name and renames it into place, and makes what it
// wrote durable before it starts the player.
//
// Each round runs both, alternating which goes first, into a fresh folder, after the disk has
// taken everything written before. bsdtar leaves its files in the page cache; the stub ends with
// them on the disk, so the wall time is also set against bsdtar followed by "sync -f" on the same
// file system. Processor time (user and system, from the system's accounting of the finished
// process) is set against bsdtar alone.
//
// Usage: bench_stub_pdfs [rounds] [megabytes]      (defaults: 3 rounds, 1024 MB)
// Goal: stub / bsdtar at most 1.0, in processor time and in wall time (bsdtar with its sync).

#include <algorithm>
#include <cmath>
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

// A file that looks like a PDF document to anyone who opens it and, like one, hardly deflates:
// its streams are compressed already.
void WritePdfLike(const fs::path& file, std::size_t size, std::mt19937_64& random) {
    static const std::string head = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    static const std::string tail = "\n%%EOF\n";
    std::string bytes = head;
    bytes.reserve(size);
    while (bytes.size() + 8 <= size - std::min(size, tail.size())) {
        const std::uint64_t v = random();
        bytes.append(reinterpret_cast<const char*>(&v), 8);
    }
    bytes.resize(size - std::min(size, tail.size()), ' ');
    bytes += tail;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sizes spread evenly on a log scale between 16 KiB and 2 MiB, as a catalogue's leaflets, manuals
// and price lists are.
std::size_t NextSize(std::mt19937_64& random) {
    std::uniform_real_distribution<double> exponent(std::log(16.0 * 1024), std::log(2.0 * 1024 * 1024));
    return static_cast<std::size_t>(std::exp(exponent(random)));
}

struct TContent {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
};

TContent MakeContent(const fs::path& root, std::uintmax_t total) {
    std::mt19937_64 random(20241);
    TContent content;
    while (content.bytes < total) {
        const fs::path folder = root / "catalog" / ("part" + std::to_string(content.files / 60));
        if (content.files % 60 == 0) fs::create_directories(folder);
        const std::size_t size = std::min<std::uintmax_t>(NextSize(random), total - content.bytes + 64);
        WritePdfLike(folder / ("doc" + std::to_string(content.files) + ".pdf"), size, random);
        content.bytes += size;
        ++content.files;
    }
    return content;
}

// The files below the folder and their bytes; the stub's record of what it unpacked is not counted.
TContent Unpacked(const fs::path& root) {
    TContent content;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename() == ".yarvstub.record") continue;
        ++content.files;
        content.bytes += e.file_size();
    }
    return content;
}

struct TSeries {
    std::vector<double> wall, cpu, sys;
    void Add(const ProcessFigures& f) {
        wall.push_back(f.seconds);
        cpu.push_back(f.cpuSeconds);
        sys.push_back(f.systemSeconds);
    }
    void Print(const char* name) const {
        std::printf("%-16s wall %7.3f s   processor %7.3f s (system %6.3f s)\n", name, Median(wall), Median(cpu),
                    Median(sys));
    }
};

bool Same(const TContent& a, const TContent& b) { return a.files == b.files && a.bytes == b.bytes; }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::uintmax_t megabytes = argc > 2 ? static_cast<std::uintmax_t>(std::max(8, std::atoi(argv[2]))) : 1024;
    const fs::path stub = fs::path(CORVANTIS_BIN_DIR) / "yarvstub";
    if (!fs::exists(stub)) {
        std::fprintf(stderr, "yarvstub not found at %s\n", stub.c_str());
        return 1;
    }
    if (Run({"bsdtar", "--version"}) != 0) {
        std::fprintf(stderr, "bsdtar not found (Debian package libarchive-tools)\n");
        return 1;
    }
    TempFolder temp("bench-stub-pdfs");
    const fs::path stripped = temp.path / "yarvstub.stripped";
    if (Run({"strip", "-o", stripped.string(), stub.string()}) != 0) {
        std::fprintf(stderr, "strip failed\n");
        return 1;
    }

    std::printf("Building a %ju MB publication of stored PDF documents...\n", megabytes);
    std::fflush(stdout);
    const fs::path source = temp.path / "content";
    const TContent content = MakeContent(source, megabytes << 20);
    const fs::path zip = temp.path / "archive.zip";
    if (Run({"zip", "-q", "-r", "-n", ".pdf", zip.string(), "."}, RunOptions::In(source)) != 0) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    fs::remove_all(source);
    const fs::path medium = temp.path / "medium";
    fs::create_directories(medium);
    const fs::path publication = medium / "Catalog.exe";
    if (!AppendZipToStub(stripped, zip, publication)) return 1;

    const fs::path stubOut = medium / "Catalog";
    const fs::path tarOut = temp.path / "bsdtar";
    TSeries stubRuns, tarRuns, tarSynced;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool stubTurn = (round + turn) % 2 == 0;
            const fs::path out = stubTurn ? stubOut : tarOut;
            fs::remove_all(out);
            Run({"sync"});
            if (stubTurn) {
                const ProcessFigures f = RunMeasured({publication.string()});
                if (f.exitCode != 0 || !Same(Unpacked(out), content)) {
                    std::fprintf(stderr, "the stub failed (exit %d)\n", f.exitCode);
                    return 1;
                }
                stubRuns.Add(f);
            } else {
                fs::create_directories(out);
                ProcessFigures f = RunMeasured({"bsdtar", "-xf", publication.string(), "-C", out.string()});
                if (f.exitCode != 0 || !Same(Unpacked(out), content)) {
                    std::fprintf(stderr, "bsdtar failed (exit %d)\n", f.exitCode);
                    return 1;
                }
                tarRuns.Add(f);
                const ProcessFigures synced = RunMeasured({"sync", "-f", out.string()});
                f.seconds += synced.seconds;
                f.cpuSeconds += synced.cpuSeconds;
                f.systemSeconds += synced.systemSeconds;
                tarSynced.Add(f);
            }
        }
        fs::remove_all(tarOut);
    }

    std::printf("publication: %.1f MB, %zu files (%.0f KB on average), %d rounds, medians:\n",
                static_cast<double>(fs::file_size(publication)) / 1048576.0, content.files,
                static_cast<double>(content.bytes) / 1024.0 / static_cast<double>(content.files), rounds);
    stubRuns.Print("stub");
    tarRuns.Print("bsdtar");
    tarSynced.Print("bsdtar + sync");
    const double cpuRatio = Median(stubRuns.cpu) / Median(tarRuns.cpu);
    const double wallRatio = Median(stubRuns.wall) / Median(tarSynced.wall);
    std::printf("ratio stub/bsdtar, processor time: %.2f (goal <= 1.00) %s\n", cpuRatio,
                cpuRatio <= 1.0 ? "met" : "NOT met");
    std::printf("ratio stub/(bsdtar + sync), wall time: %.2f (goal <= 1.00) %s\n", wallRatio,
                wallRatio <= 1.0 ? "met" : "NOT met");
    std::printf("ratio stub/bsdtar without its sync, wall time: %.2f\n", Median(stubRuns.wall) / Median(tarRuns.wall));
    return 0;
}
