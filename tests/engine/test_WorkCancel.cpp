// Cancel takes effect inside long single steps, not only between files: during the store of one
// large file the save stops within seconds and the project file reads as the last finished save
// left it. The time from the click to the end is printed; the bound asserted is generous (the
// machine may be busy), the figure is what counts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/WorkProgress.h"
#include "engine/clQrnConfig.h"
#include "shared/core/md5.h"
#include "tests/engine/support/RoadProject.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using roadtest::RoadProject;

// A file of the size in pseudo-random bytes, written in pieces.
void WriteLargeFile(const fs::path& file, std::int64_t size) {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(42);
    std::string piece(1 << 20, '\0');
    for (std::int64_t written = 0; written < size; written += static_cast<std::int64_t>(piece.size())) {
        for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(&piece[i], &value, 8);
        }
        out.write(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(size - written, piece.size())));
    }
    ASSERT_TRUE(out.good());
}

// What the project file holds: each row's MD5 and the settings, read through a store of its own.
struct TProjectContent {
    std::map<std::string, std::string> Rows;
    std::string Settings;
    std::string PublicationName;
    bool operator==(const TProjectContent&) const = default;
};

TProjectContent ReadContent(TProjectStore& store) {
    TProjectContent content;
    TStrings ids;
    EXPECT_TRUE(store.Files().ReadIds(ids));
    for (const std::string& id : ids) {
        std::string bytes;
        store.Files().Read(id, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
        content.Rows[id] = DigestToHex(MD5OfString(bytes));
    }
    content.Settings = store.Settings().Text("XML").value_or("");
    content.PublicationName = store.Settings().Text("PublicationName").value_or("");
    return content;
}

}  // namespace

TEST(WorkCancel, CancelWhileALargeFileIsStoredStopsWithinSecondsAndLeavesTheProjectAsItWas) {
    RoadProject project;
    roadtest::WritePdf(project.Base() / "Manual.pdf");
    roadtest::WriteBytes(project.Base() / "sub" / "readme.txt", roadtest::TextBytes(3000));
    roadtest::WriteBytes(project.Base() / "start.exe", "MZ" + roadtest::RandomBytes(2000, 12));
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.Save(true), kSaveOk);
    ASSERT_TRUE(project.Reopen());
    const TProjectContent before = ReadContent(project.store);
    ASSERT_FALSE(before.Rows.empty());

    constexpr std::int64_t kLarge = 300LL << 20;
    WriteLargeFile(project.Base() / "film.bin", kLarge);
    project.ReadFolder("start.exe");
    project.config.Productname = "Changed, then cancelled";

    TWorkProgress progress;
    Clock::time_point cancelledAt{};
    std::int64_t bytesAtCancel = -1;
    TSaveStepRequest save;
    save.ProjectFile = project.ProjectFile();
    save.PublicationName = project.Name();
    save.SaveOnly = true;
    save.Progress = &progress;
    // The publisher clicks Cancel while the large file is being stored, some way into it. Its row
    // is made at its full size before the first byte is read (the engine's zero-filled blob), a
    // step that is not interrupted; the click comes once the bytes flow.
    save.Pump = [&] {
        const TWorkProgressState state = progress.State();
        if (state.CancelAsked || state.Step != TWorkStep::StoringFiles || state.Current != "film.bin") return;
        if (state.BytesDone >= (40LL << 20)) {
            bytesAtCancel = state.BytesDone;
            EXPECT_EQ(state.BytesTotal, kLarge);
            cancelledAt = Clock::now();
            progress.Cancel();
        }
    };
    const std::clock_t cpuStart = std::clock();
    const TSaveStepResult result = SaveAndDeployProject(save, project.State());
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - cancelledAt).count();
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    ASSERT_NE(cancelledAt, Clock::time_point{}) << "the large file was never seen being stored";
    EXPECT_EQ(result.Code, kSaveCancelled);
    std::printf("[ figure ] cancel during the store of a 300 MB file: stopped %.2f s after the click "
                "(%.0f MB of it stored by then); processor time of the whole save %.2f s\n",
                stopSeconds, double(bytesAtCancel) / (1 << 20), cpuSeconds);
    EXPECT_GT(bytesAtCancel, 0) << "no bytes were counted while the file was stored";
    EXPECT_LT(stopSeconds, 10.0);

    // The project file opens as the last finished save left it.
    project.store.Close();
    project.config = TQrnConfig();
    TProjectStore reader;
    TQrnConfig stored;
    ASSERT_TRUE(reader.OpenProject(project.ProjectFile(), stored, TDbOpenMode::ReadOnlyShared));
    EXPECT_EQ(ReadContent(reader), before);
    EXPECT_EQ(stored.Productname, "Show Case");
    std::string problem;
    EXPECT_TRUE(reader.Database().QuickCheck(problem)) << problem;
    reader.Close();
    EXPECT_FALSE(fs::exists(project.ProjectFile() + "-journal"));
}
