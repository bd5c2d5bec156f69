// Build-time compiler of the text tables: reads one resources/texts/*.texts file and writes a C++
// source that defines the program's TTextTable.
//
// Usage: TextTableCompiler <source.texts> <output.cpp> <function name>
//
// The output file is rewritten only when its content changes, so an unchanged table causes no
// rebuild. Any error in the source stops the build with the file and line.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "TextTableSource.h"

namespace {

bool ReadWhole(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "TextTableCompiler")
                  << " <source.texts> <output.cpp> <function name>\n";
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
    const std::string cpp = TextTableToCpp(parsed.entries, functionName, name);

    std::string old;
    if (ReadWhole(outputPath, old) && old == cpp) return 0;
    const std::string temp = outputPath + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << cpp;
        if (!out.flush()) {
            std::cerr << temp << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), outputPath.c_str()) != 0) {
        std::cerr << outputPath << ": cannot be written\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
