// Build-time compiler of the text tables: reads one resources/texts/*.texts file and writes a C++
// source that defines the program's TTextTable and, when asked, a header with the names of its
// texts as constants in a namespace.
//
// Usage: TextTableCompiler <source.texts> <output.cpp> <function name> [<names.h> <namespace>]
//
// An output file is rewritten only when its content changes, so an unchanged table causes no
// rebuild. Any error in the source stops the build with the file and line.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shared/core/TextTableSource.h"

namespace {

bool ReadWhole(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return true;
}

// Writes the file unless it holds the content already; false (reported) when it cannot.
bool WriteWhenChanged(const std::string& path, const std::string& content) {
    std::string old;
    if (ReadWhole(path, old) && old == content) return true;
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) {
            std::cerr << temp << ": cannot be written\n";
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": cannot be written\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "TextTableCompiler")
                  << " <source.texts> <output.cpp> <function name> [<names.h> <namespace>]\n";
        return 2;
    }
    const std::string sourcePath = argv[1];
    const std::string outputPath = argv[2];
    const std::string functionName = argv[3];

    std::string content;
    if (!ReadWhole(sourcePath, content)) {
        std::cerr << sourcePath << ": cannot be read\n";
        return 1;
    }
    const TTextSourceResult parsed = ParseTextTableSource(content, sourcePath);
    if (!parsed.ok()) {
        for (const auto& e : parsed.errors) std::cerr << e << "\n";
        return 1;
    }

    std::string name = sourcePath;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (!WriteWhenChanged(outputPath, TextTableToCpp(parsed.entries, functionName, name))) return 1;
    if (argc == 6 && !WriteWhenChanged(argv[4], TextIdsToHeader(parsed.names, argv[5], name))) return 1;
    return 0;
}
