/*
 * Starts programs and opens documents through the process-wide shell, copies embedded resources
 * into files, and registers file types for the current user. The start and open routines go
 * through Execute, where Classify decides between starting a program, opening a document and doing
 * nothing; a failure there becomes a null pointer. SaveResourceToFile lets its exceptions out, and
 * ExtractResourceToFile wraps it to log them and give false. TResourceFile ties the written file
 * to its scope, so a copy that stops halfway leaves no partial file behind.
 */
#include "shared/core/ZyfileShell.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/FileOutput.h"
#include "platform/RegistryStore.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyFileTypes.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyOsInfo.h"
#include "platform/ZyResources.h"
#include "shared/core/ZyfileText.h"

namespace fs = std::filesystem;

namespace {

enum class TTargetKind { None, Program, Document };

// "scheme:..." with a scheme of at least two characters, so a drive letter is no address.
bool IsAddress(const std::string& text) {
    // Counts the characters that can form a scheme; digits, plus, minus and dot count only after
    // the first character. "mailto:x" stops at i = 6 on the colon and passes, "C:\x" stops at i =
    // 1 and fails.
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) break;
    }
    return i >= 2 && i < text.size() && text[i] == ':';
}

// What the shell would do with the file, and the name to hand on.
TTargetKind Classify(const std::string& file, std::string& target) {
    // Set first, so that the caller has a usable name on every path, even when the name is not
    // made absolute.
    target = file;
    if (file.empty()) return TTargetKind::None;
    // Addresses are tested before the file system, so an existing file whose name has the form of
    // one, such as "ab:c", is still taken as an address.
    if (IsAddress(file)) return TTargetKind::Document;
    std::error_code exists;
    if (fs::exists(file, exists)) {
        // An existing relative name is made absolute: a program may start in another folder,
        // and the opener must not take a name for an option.
        std::error_code ec;
        // When the absolute path cannot be formed, the name stays as given and the classification
        // goes on.
        const fs::path absolute = fs::absolute(file, ec);
        if (!ec) target = absolute.string();
        if (IsExecutableFile(file)) return TTargetKind::Program;
        // A Windows program is started (through wine) whether or not it is marked executable.
        if (IsWindowsProgram(target)) return TTargetKind::Program;
        return TTargetKind::Document;
    }
    // A bare name that is no file here is looked for in PATH.
    if (file.find('/') == std::string::npos) return TTargetKind::Program;
    // A name with a slash that does not exist cannot be found through PATH either, so there is
    // nothing to start or open.
    return TTargetKind::None;
}

// The common way into the shell. Null stands for both "nothing to start" and "the start threw", so
// callers cannot tell the two apart and have to test the pointer before use.
TProcessPtr Execute(const std::string& file, const TStrings& parameters, const std::string& folder, int showMode) {
    try {
        std::string target;
        switch (Classify(file, target)) {
            case TTargetKind::Program: {
                TProcessStart request;
                request.Program = target;
                request.Arguments = parameters;
                request.WorkingFolder = folder;
                request.ShowMode = showMode;
                return GetShell()->Start(request);
            }
            case TTargetKind::Document:
                // Parameters, folder and show mode have no effect on this branch; the target alone
                // is passed on.
                return GetShell()->Open(target);
            case TTargetKind::None:
                break;
        }
    } catch (...) {
        // The shell's failures are silent.
    }
    return nullptr;
}

// Looks at the first bytes only. substr cuts at the end of the data, so an empty or very short
// resource simply compares unequal.
bool IsProgramImage(const TResourceView& view) {
    const std::string_view head = view.Text().substr(0, 4);
    // The literal is split because "\x7fE" would be read as one longer hexadecimal escape, E being
    // a hexadecimal digit.
    return head == std::string_view("\x7f" "ELF", 4) || head.substr(0, 2) == "#!";
}

// Owns the descriptor of the file being written; removes the file unless Finish() succeeded.
class TResourceFile {
public:
    TResourceFile(const std::string& fileName, bool program) : fileName_(fileName) {
        // An existing program file without execute bits gets those its read bits ask for.
        fd_ = CreateForWriting(fileName, program);
        // Throwing from the constructor means that the destructor does not run, so a file that
        // could not be opened for writing is not removed.
        if (!fd_.Valid()) ThrowOsError("Cannot create file", fileName);
    }
    // Also runs while an exception from Write or Finish is passing through; that is how an
    // incomplete file disappears. The descriptor is closed before the name is removed.
    ~TResourceFile() {
        fd_.Close();
        if (!done_) std::remove(fileName_.c_str());
    }
    TResourceFile(const TResourceFile&) = delete;
    TResourceFile& operator=(const TResourceFile&) = delete;

    void Write(const unsigned char* data, std::size_t size) {
        if (!WriteAll(fd_.Get(), data, size)) ThrowOsError("Cannot write file", fileName_);
    }
    // Must be the last call after all writes. Some write errors show up only on closing, so done_
    // is set after a good Close, and a failing one leaves the file to the destructor.
    void Finish() {
        if (!fd_.Close()) ThrowOsError("Cannot write file", fileName_);
        done_ = true;
    }

private:
    std::string fileName_;
    TFileDescriptor fd_;
    bool done_ = false;
};

}  // namespace

TProcessPtr ShellExecuteGetProcess(const std::string& file, const TStrings& parameters, const std::string& folder,
                                   int showMode) {
    return Execute(file, parameters, folder, showMode);
}

int ShellExecuteAndWait(const std::string& file, const TStrings& parameters, const std::string& folder,
                        int showMode) {
    TProcessPtr process = Execute(file, parameters, folder, showMode);
    if (!process) return -1;
    try {
        return WaitForProcessEnd(*process);
    } catch (...) {
        // A failing event pump must not take the wait's caller down with it.
        process->WaitFor(-1);
        return process->ExitCode();
    }
}

void ShellOpen(const std::string& fileOrAddress) { Execute(fileOrAddress, {}, std::string(), SW_SHOWNOACTIVATE); }

void ShellOpenWithParams(const std::string& file, const TStrings& parameters) {
    Execute(file, parameters, std::string(), SW_SHOWNOACTIVATE);
}

void OpenDocument(const std::string& fileOrAddress) { ShellOpen(TrimText(fileOrAddress)); }

bool ExtractResourceToFile(const std::string& name, const std::string& type, const std::string& fileName) {
    GetLog().Debug("Extract ressource \"" + name + "\"");
    try {
        return SaveResourceToFile(name, type, fileName);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error creating file \"" + fileName + "\" from resource \"" + name + "\"", e);
        return false;
    }
}

bool SaveResourceToFile(const std::string& name, const std::string& type, const std::string& fileName) {
    // Fetched before the file is opened: a missing resource throws here, while an existing target
    // file still has its contents.
    const TResourceView view = GetEmbeddedResource(name, type);
    TResourceFile file(fileName, IsProgramImage(view));
    file.Write(view.Data, view.Size);
    file.Finish();
    return true;
}

std::string GetTextFromResource(const std::string& name, const std::string& type) {
    try {
        return std::string(GetEmbeddedResource(name, type).Text());
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Exception in GetTextFromResource() :", e);
        return std::string();
    }
}

void RegisterFileExtension(const std::string& extension, const std::string& progId, const std::string& programPath,
                           const std::string& description, int iconIndex, const std::string& commandSuffix,
                           const std::vector<std::pair<std::string, std::string>>& localized) {
    GetLog().Debug("register " + extension + " extension...");
    try {
        {
            // The block ends the registry object's life before the desktop part begins.
            TRegistry reg(KEY_ALL_ACCESS);
            reg.SetRootKey(HKEY_CURRENT_USER);
            // Creates the key if needed and writes its default value, the one with the empty name.
            // The first failure throws, which skips the remaining keys and the desktop part and
            // ends in the log line below.
            const auto put = [&reg](const std::string& key, const std::string& value) {
                if (!reg.OpenKey(key, true) || !reg.WriteString("", value))
                    throw std::runtime_error("Registry key \"" + key + "\": " + reg.LastError());
                reg.CloseKey();
            };
            const std::string classes = "Software\\Classes\\";
            put(classes + "." + extension, progId);
            put(classes + "." + extension + "\\" + progId + "\\ShellNew", "");
            put(classes + progId, description);
            put(classes + progId + "\\DefaultIcon", programPath + "," + std::to_string(iconIndex));
            // The program path is quoted so that blanks in it do not split the command. The suffix
            // is appended as it is and has to bring its own leading blank.
            put(classes + progId + "\\shell\\open\\command", "\"" + programPath + "\"" + commandSuffix);
        }
        // The desktop learns of the association through its own files.
        if (DesktopFileTypeRegistrationEnabled()) {
            TDesktopFileType type;
            type.Extension = extension;
            type.ProgId = progId;
            type.ProgramPath = programPath;
            type.Description = description;
            type.LocalizedDescriptions = localized;
            type.Arguments = CommandSuffixArguments(commandSuffix);
            bool changed = false;
            std::string error;
            if (!InstallDesktopFileType(type, changed, error)) throw std::runtime_error(error);
        }
    } catch (const std::exception& e) {
        GetLog().Error("failed to register file extension " + std::string(e.what()));
    }
}

std::string GetOSVersionName() {
    int major = 0;
    int minor = 0;
    // The version serves the log only; when it cannot be read, the line is left out and the name
    // is still returned.
    if (KernelVersion(major, minor))
        GetLog().Debug("OS version is " + std::to_string(major) + "." + std::to_string(minor));
    return OperatingSystemName();
}

bool IsRemoteSession() { return IsRemoteSessionNow(); }
