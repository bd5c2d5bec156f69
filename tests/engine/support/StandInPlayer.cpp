// A stand-in for the player program, which lies outside the system: it records how it was
// started and ends. The record goes to the file named by CORVANTIS_STANDIN_RECORD, else to
// "standin-player.record" in the working folder; each start appends
//   start
//   cwd=<working folder>
//   argc=<number of arguments>
//   arg<i>=<argument>    (one line per argument, argv[0] included)
//   end

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    const char* target = std::getenv("CORVANTIS_STANDIN_RECORD");
    const std::string path = target && *target ? target : "standin-player.record";
    std::FILE* out = std::fopen(path.c_str(), "a");
    if (!out) return 2;
    std::fprintf(out, "start\ncwd=%s\nargc=%d\n", cwd, argc);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "arg%d=%s\n", i, argv[i]);
    std::fprintf(out, "end\n");
    return std::fclose(out) == 0 ? 0 : 3;
}
