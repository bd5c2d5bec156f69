// Opening and listing large projects, storing many small files, and loading a long video list.
//
// Figures printed (each a median of three runs):
// - open + list: the project database opened and its file list read (stored names resolved
//   against the folder, whose names differ in case from the stored ones), the base folder read
//   with new files added, and the list shown in a list view; for 1,000 to 10,000 files in folders
//   of 500, with the growth from 1,000 to 10,000 (10 is linear), and for 4,000 files in one
//   folder;
// - store: 10,000 small files stored into a new project (one save), and the save after a read
//   of the unchanged folder (every row kept);
// - video list: the stored list of 1,000 and 10,000 videos loaded (names resolved the same way).
//
// Usage: bench_open [work folder]   (default: a new folder below $TMPDIR or /tmp, removed after)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/PublishJob.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"

namespace {

using namespace bench;

// A list view held in memory, as the window's list would hold the entries.
class TEntry : public IListItem {
public:
    const void* Data() const override { return data_; }
    void SetData(const void* data) override { data_ = data; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void SetImageIndex(int index) override { image_ = index; }
    int SubItemCount() const override { return static_cast<int>(sub_.size()); }
    void AddSubItem(const std::string& text) override { sub_.push_back(text); }
    void SetSubItem(int index, const std::string& text) override { sub_[static_cast<std::size_t>(index)] = text; }

private:
    const void* data_ = nullptr;
    std::string caption_;
    int image_ = 0;
    std::vector<std::string> sub_;
};

class TEntries : public IListItems {
public:
    int Count() const override { return static_cast<int>(entries_.size()); }
    IListItem& Item(int index) override { return *entries_[static_cast<std::size_t>(index)]; }
    void Delete(int index) override { entries_.erase(entries_.begin() + index); }
    IListItem& Add() override {
        entries_.push_back(std::make_unique<TEntry>());
        return *entries_.back();
    }

private:
    std::vector<std::unique_ptr<TEntry>> entries_;
};

void WriteSmall(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

// count files with mixed-case names, perFolder of them in each folder (mixed case too).
void MakeFiles(const fs::path& base, int count, int perFolder) {
    for (int i = 0; i < count; ++i) {
        char folder[32], name[48];
        std::snprintf(folder, sizeof folder, "Chapter_%03d", i / perFolder);
        std::snprintf(name, sizeof name, "Note_%05d_Draft.Txt", i);
        WriteSmall(base / folder / name, "note " + std::to_string(i) + "\n");
    }
}

struct TProject {
    std::string file;
    std::string base;
};

// The project open as the window and the publishing job open it (LoadProject: database, open
// defaults, the stored lists), then the base folder read; exits when the project cannot be opened.
struct TOpenedProject {
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    TProjectStore store;
    TProjectState State() { return {config, files, videoFiles, store}; }
};

void Open(const TProject& project, TOpenedProject& opened, bool isNew,
          const std::function<void(TQrnConfig&)>& beforeReadingLists = {}) {
    TLoadProjectRequest request;
    request.File = project.file;
    request.Name = "Bench";
    request.IsNew = isNew;
    request.BeforeReadingLists = beforeReadingLists;
    const TLoadProjectResult result = LoadProject(request, opened.State());
    if (result.Outcome != TLoadProjectOutcome::Loaded) {
        std::fprintf(stderr, "the project could not be opened: %s\n", result.Why.c_str());
        std::exit(1);
    }
    opened.files.ReadFolder(opened.config.BasePath, true, "Bench", project.file);
}

// Stores the opened project (the save of the window's Save command); returns its seconds.
double Store(const TProject& project, TOpenedProject& opened) {
    TSaveProjectRequest request;
    request.SaveOnly = true;
    request.PublicationName = "Bench";
    request.ProjectFile = project.file;
    const auto started = Clock::now();
    const int code = SaveProject(request, opened.config, opened.store, opened.files, opened.videoFiles);
    const double seconds = Seconds(started);
    if (code != 0) {
        std::fprintf(stderr, "storing the project failed with %d\n", code);
        std::exit(1);
    }
    return seconds;
}

// Creates the project and stores the folder once; returns the seconds of the save.
double CreateAndStore(const TProject& project) {
    if (!CreateProjectDatabase(project.file)) {
        std::fprintf(stderr, "the project database could not be made\n");
        std::exit(1);
    }
    TOpenedProject opened;
    Open(project, opened, true, [&](TQrnConfig& config) {
        config.BasePath = project.base + "/";
        config.Productname = "Bench";
    });
    return Store(project, opened);
}

// Open + list as the window does it; returns the number of entries shown.
int OpenAndList(const TProject& project) {
    TOpenedProject opened;
    Open(project, opened, false);
    TEntries entries;
    opened.files.UpdateListView(entries);
    return entries.Count();
}

// Read the unchanged folder and save: the re-store of a publisher who changed nothing.
double RefreshUnchanged(const TProject& project) {
    TOpenedProject opened;
    Open(project, opened, false);
    return Store(project, opened);
}

double MedianOf3(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) times.push_back(Timed(run));
    return Median(times);
}

// The video list XML of every file below the base folder, by stored name.
std::string VideoListXml(const fs::path& base, int count) {
    TQrnVideoFiles list;
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        if (!entry.is_regular_file()) continue;
        TQrnVideoFile* item = &list.Add();
        item->Filename = PathToStoredName(fs::relative(entry.path(), base).string());
        item->State = TQrnState::Stored;
        if (++n == count) break;
    }
    std::ostringstream out;
    list.SaveToStream(out);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<TempFolder> temp;
    const fs::path root =
        WorkFolder(argc > 1 ? std::optional<fs::path>(argv[1]) : std::nullopt, temp, "bench_open");
    fs::create_directories(root / "registry");
    fs::create_directories(root / "tmp");
    setenv("CORVANTIS_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    TDrellIni ini;
    SetDrellIni(&ini);

    std::printf("open + list (files in folders of 500, mixed-case names)\n");
    const std::vector<int> counts = {1000, 2000, 5000, 10000};
    std::vector<double> openTimes;
    std::optional<TProject> largest;
    double storeLargest = 0;
    for (int count : counts) {
        const fs::path dir = root / ("p" + std::to_string(count));
        const TProject project{(dir / "Bench.qrn").string(), (dir / "Base").string()};
        MakeFiles(project.base, count, 500);
        const double store = CreateAndStore(project);
        int shown = 0;
        const double open = MedianOf3([&] { shown = OpenAndList(project); });
        openTimes.push_back(open);
        std::printf("  %6d files: %7.3f s (%5.1f us per file), %d shown; first store %.2f s\n", count, open,
                    open * 1e6 / count, shown, store);
        if (count == counts.back()) {
            largest = project;
            storeLargest = store;
        }
    }
    std::printf("  growth 1,000 -> 10,000 files: x%.1f (linear: x10)\n", openTimes.back() / openTimes.front());

    {
        const fs::path dir = root / "onefolder";
        const TProject project{(dir / "Bench.qrn").string(), (dir / "Base").string()};
        MakeFiles(project.base, 4000, 4000);
        CreateAndStore(project);
        const double open = MedianOf3([&] { OpenAndList(project); });
        std::printf("open + list, 4,000 mixed-case files in one folder: %.3f s\n", open);
    }

    std::printf("store of 10,000 small files (one save): %.2f s (%.0f us per file)\n", storeLargest,
                storeLargest * 1e6 / 10000);
    const double refresh = RefreshUnchanged(*largest);
    std::printf("save after a read of the unchanged folder, 10,000 files: %.2f s\n", refresh);

    std::printf("video list load (names resolved below the folder)\n");
    std::vector<double> videoTimes;
    for (int count : {1000, 10000}) {
        const std::string xml = VideoListXml(largest->base, count);
        TQrnVideoFiles list;
        const double load = MedianOf3([&] {
            std::istringstream in(xml);
            list.LoadFromStream(in, largest->base);
        });
        videoTimes.push_back(load);
        std::printf("  %6d videos: %.3f s, %d listed\n", count, load, list.Count());
    }
    std::printf("  growth 1,000 -> 10,000 videos: x%.1f (linear: x10)\n", videoTimes.back() / videoTimes.front());
    SetDrellIni(nullptr);
    return 0;
}
