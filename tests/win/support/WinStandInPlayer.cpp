// A Windows stand-in for the player program, which lies outside the system: it records how it
// was started and ends. The record goes to the file named by CORVANTIS_STANDIN_RECORD (a Windows
// path), else to "standin-player.record" in the working folder:
//   start
//   cwd=<working folder>
//   argc=<number of arguments>
//   arg<i>=<argument>    (one line per argument, argv[0] included)
//   end
// in UTF-8. It is written beside its final name and renamed into place, so a reader never sees
// half of it. A program of the Windows subsystem, so no console is made for it.
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    wchar_t cwd[4096] = {};
    GetCurrentDirectoryW(4096, cwd);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string record = "start\ncwd=" + Utf8(cwd) + "\nargc=" + std::to_string(argc) + "\n";
    for (int i = 0; argv && i < argc; ++i) record += "arg" + std::to_string(i) + "=" + Utf8(argv[i]) + "\n";
    record += "end\n";
    if (argv) LocalFree(argv);

    wchar_t target[4096] = L"standin-player.record";
    const DWORD n = GetEnvironmentVariableW(L"CORVANTIS_STANDIN_RECORD", target, 4096);
    if (n == 0 || n >= 4096) lstrcpyW(target, L"standin-player.record");
    const std::wstring temp = std::wstring(target) + L".tmp";
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    const bool ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
                    written == record.size();
    CloseHandle(file);
    if (!ok || !MoveFileExW(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return 3;
    return 0;
}
