// iconmod: replaces the icon resource of a program file.
//
//   iconmod <program> /ADD <resource name> /ICON <icon file>
//
// Only Windows programs carry icon resources. A Linux (ELF) program has none: the tool says so
// and ends with a non-zero code, and the program stays as it was. Exit codes: 0 done, 1 bad
// arguments, 2 the program has no icon resource, 3 the program cannot be read, 4 the icon file
// is no icon, 5 the program's kind is not supported by this build, 6 the file is no program.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: iconmod <program> /ADD <resource name> /ICON <icon file>\n");
    return 1;
}

bool SameSwitch(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

std::string Head(const char* path, std::size_t size, bool& readable) {
    std::ifstream in(path, std::ios::binary);
    readable = static_cast<bool>(in);
    std::string head(size, '\0');
    if (!readable) return {};
    in.read(head.data(), static_cast<std::streamsize>(size));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// An .ico file: reserved 0, type 1, at least one image.
bool IsIconFile(const std::string& head) {
    return head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0 &&
           (head[4] != 0 || head[5] != 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || !SameSwitch(argv[2], "/ADD") || !SameSwitch(argv[4], "/ICON") || argv[3][0] == '\0')
        return Usage();
    const char* program = argv[1];
    const char* icon = argv[5];

    bool readable = false;
    const std::string programHead = Head(program, 4, readable);
    if (!readable) {
        std::fprintf(stderr, "iconmod: cannot read the program \"%s\"\n", program);
        return 3;
    }
    const std::string iconHead = Head(icon, 6, readable);
    if (!readable || !IsIconFile(iconHead)) {
        std::fprintf(stderr, "iconmod: \"%s\" is no icon file\n", icon);
        return 4;
    }
    if (programHead.rfind("\x7F" "ELF", 0) == 0) {
        std::fprintf(stderr, "iconmod: \"%s\" is a Linux program, which has no icon resource; nothing changed\n",
                     program);
        return 2;
    }
    if (programHead.rfind("MZ", 0) == 0) {
        std::fprintf(stderr, "iconmod: changing the icons of Windows programs is not supported by this build\n");
        return 5;
    }
    std::fprintf(stderr, "iconmod: \"%s\" is no program\n", program);
    return 6;
}
