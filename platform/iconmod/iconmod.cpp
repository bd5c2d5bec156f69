// iconmod: replaces an icon group of a program file.
//
//   iconmod <program> /ADD <resource name> /ICON <icon file>
//
// Windows programs: the icon group of that name (the single-file builder passes "MAINICON") and
// the images only it used are replaced by the images of the icon file; a program without that
// group gets it. The program's other resources, its code and data keep their place (PeImage.h
// lists the rules). The changed program is written beside the old one and renamed over it, so a
// failure at any point leaves the program as it was.
//
// Only Windows programs carry icon resources. A Linux (ELF) program has none: the tool says so
// and ends with a non-zero code, and the program stays as it was.
//
// Exit codes: 0 done, 1 bad arguments, 2 the program has no icon resource (Linux program),
// 3 the program cannot be read, 4 the icon file is no icon, 6 the file is no (valid) Windows
// program, 7 the program's layout does not allow the change, 8 the changed program cannot be
// written.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>

#include "platform/FileOutput.h"
#include "platform/iconmod/IconFile.h"
#include "platform/iconmod/IconGroup.h"
#include "platform/iconmod/PeImage.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: iconmod <program> /ADD <resource name> /ICON <icon file>\n");
    return 1;
}

bool SameSwitch(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool ReadAll(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return !in.bad();
}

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

// Writes `bytes` beside `path` with the old file's permissions and renames it over the old one.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    // The real file, when the program is reached through a symbolic link.
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string target = resolved ? resolved : path;
    std::free(resolved);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        error = OsErrorText(errno);
        return false;
    }
    try {
        TAtomicFile file(target);
        file.SetMode(st.st_mode & 07777);
        file.Write(bytes);
        file.Commit();
        return true;
    } catch (const EOsError& e) {
        error = OsErrorText(e.Code());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || !SameSwitch(argv[2], "/ADD") || !SameSwitch(argv[4], "/ICON") || argv[3][0] == '\0')
        return Usage();
    const char* program = argv[1];
    const char* icon = argv[5];
    TResourceId group;
    if (!TResourceId::FromText(argv[3], group)) {
        std::fprintf(stderr, "iconmod: \"%s\" is no resource name\n", argv[3]);
        return 1;
    }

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
    if (programHead.rfind("MZ", 0) != 0) {
        std::fprintf(stderr, "iconmod: \"%s\" is no program\n", program);
        return 6;
    }

    std::string iconBytes;
    std::vector<TIconImage> images;
    std::string error;
    if (!ReadAll(icon, iconBytes) || !ParseIconFile(iconBytes, images, error)) {
        std::fprintf(stderr, "iconmod: \"%s\" is no usable icon file: %s; nothing changed\n", icon,
                     error.empty() ? "it cannot be read" : error.c_str());
        return 4;
    }
    std::string programBytes;
    if (!ReadAll(program, programBytes)) {
        std::fprintf(stderr, "iconmod: cannot read the program \"%s\"\n", program);
        return 3;
    }
    TPeImage image;
    if (!image.Parse(programBytes, error)) {
        std::fprintf(stderr, "iconmod: \"%s\" is no valid Windows program: %s; nothing changed\n", program,
                     error.c_str());
        return 6;
    }
    std::vector<TResourceItem> resources = image.Resources();
    std::string changed;
    std::vector<std::string> notes;
    if (!ReplaceIconGroup(resources, group, images, error) || !image.Rebuild(resources, changed, notes, error)) {
        std::fprintf(stderr, "iconmod: the icon of \"%s\" cannot be changed: %s; nothing changed\n", program,
                     error.c_str());
        return 7;
    }
    if (!ReplaceFile(program, changed, error)) {
        std::fprintf(stderr, "iconmod: cannot write \"%s\": %s; nothing changed\n", program, error.c_str());
        return 8;
    }
    for (const std::string& note : notes) std::printf("iconmod: \"%s\": %s\n", program, note.c_str());
    std::printf("iconmod: icon group %s of \"%s\" now holds %zu image(s) of \"%s\"\n", group.Text().c_str(), program,
                images.size(), icon);
    return 0;
}
