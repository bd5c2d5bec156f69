// The route of the default road (a PDF start file, one data file per published file, one
// program) through the engine's units, as the units' own log lines show it: the job opens the
// project, the save decides the road once, stores the changed files (securing the PDF document),
// the work folder gets its data files, and the publish copies the folder into the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/support/RoadProject.h"

using namespace roadtest;

namespace {

// A unit of the route and a line only that unit writes on this road.
struct TRouteStop {
    const char* Unit;
    const char* Line;
};

// In the order of docs/architecture.md, "The publish route".
const std::vector<TRouteStop> kDefaultRoute = {
    {"ThreadOpenProject", "Starting thread(open project)"},
    {"ThreadSaveProject", "==> EXT:pdf"},
    {"QrnFilesSave", "Adding file \"manual.pdf\""},
    {"PDFMaker", "PDF Encryption succeeded"},
    {"PerFileDataFiles", "Transfer every file in its own Qrf"},
    {"ThreadCopyDeployFiles", "Copy files from"},
    {"SelfExtractingExe", "create temp. stub exe"},
};

int CountOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) ++n;
    return n;
}

}  // namespace

TEST(PublishRoute, DefaultRoadPassesItsUnitsInOrderAndDecidesTheRoadOnce) {
    RoadProject project;
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.config.EveryFileInItsOwnQrf = true;
    project.ReadFolder("manual.pdf");
    ASSERT_EQ(project.Save(true), 0);
    // A re-publish with one PDF document and one note changed.
    WritePdf(project.Base() / "Manual.pdf", std::string(5000, 'x'));
    WriteBytes(project.Base() / "sub" / "readme.txt", "changed");

    const TPublishJobResult result = project.RunJob({kPublishKindEXE});
    ASSERT_EQ(result.Code, kJobOk) << (result.Problems.empty() ? std::string() : result.Problems.front().Why);
    const std::string all = project.Log().Text();
    const std::size_t start = all.find("Publishing job: open");
    ASSERT_NE(start, std::string::npos);
    const std::string job = all.substr(start);

    std::size_t at = 0;
    for (const TRouteStop& stop : kDefaultRoute) {
        const std::size_t found = job.find(stop.Line);
        ASSERT_NE(found, std::string::npos) << stop.Unit << " left no line: " << stop.Line;
        EXPECT_GT(found, at) << stop.Unit << " is passed out of its turn";
        at = found;
    }
    // The save decides the road and tells the job, which does not ask again after the save.
    EXPECT_EQ(CountOf(job, "==> EXT:"), 1) << job;
}
