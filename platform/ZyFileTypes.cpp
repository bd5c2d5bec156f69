#include "ZyFileTypes.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZyProcess.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> gDesktopEnabled{true};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $XDG_DATA_HOME, else $HOME/.local/share (the freedesktop rule: a relative value is ignored).
std::string DataFolder() {
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = Env("HOME");
    if (home.empty()) return std::string();
    return home + "/.local/share";
}

bool IsPlainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool ValidExtension(const std::string& extension) {
    if (extension.empty()) return false;
    for (char c : extension)
        if (!IsPlainNameChar(c) && c != '.') return false;
    return extension.front() != '.' && extension.back() != '.';
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A string value of a desktop entry key: the backslash is the one escape character.
std::string DesktopValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

bool ReadWhole(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Replaces the file atomically (temporary file beside it, then rename).
bool WriteFileAtomically(const fs::path& file, const std::string& text, std::string& error) {
    std::string tmpl = file.string() + ".tmp-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = "cannot create " + tmpl + ": " + std::strerror(errno);
        return false;
    }
    const auto fail = [&](const char* what) {
        error = std::string(what) + " " + file.string() + ": " + std::strerror(errno);
        return false;
    };
    bool ok = fchmod(fd, 0644) == 0 || fail("cannot set the mode of");
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = fail("cannot write");
        else done += static_cast<std::size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = fail("cannot flush");
    if (close(fd) != 0 && ok) ok = fail("cannot close");
    if (ok && std::rename(tmpl.c_str(), file.c_str()) != 0) ok = fail("cannot replace");
    if (!ok) unlink(tmpl.c_str());
    return ok;
}

// True when the file holds the text afterwards; `changed` when it had to be written.
bool PutFile(const fs::path& file, const std::string& text, bool& changed, std::string& error) {
    std::string old;
    if (ReadWhole(file, old) && old == text) return true;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!fs::is_directory(file.parent_path())) {
        error = "cannot create folder " + file.parent_path().string();
        return false;
    }
    if (!WriteFileAtomically(file, text, error)) return false;
    changed = true;
    return true;
}

void StartDetached(const std::string& program, const std::string& argument) {
    TProcessStart request;
    request.Program = program;
    request.Arguments = {argument};
    request.ShowMode = SW_HIDE;
    GetShell()->Start(request);  // not waited for: the caches are the desktop's affair
}

}  // namespace

void SetDesktopFileTypeRegistration(bool enabled) { gDesktopEnabled = enabled; }

bool DesktopFileTypeRegistrationEnabled() {
    return gDesktopEnabled && Env("CORVANTIS_NO_DESKTOP_REGISTRATION").empty();
}

std::string DesktopFileTypeId(const std::string& progId) {
    std::string id;
    for (char c : progId) {
        if (c >= 'A' && c <= 'Z') id += static_cast<char>(c - 'A' + 'a');
        else if (IsPlainNameChar(c)) id += c;
        else if ((c == '.' || c == ' ') && !id.empty() && id.back() != '-') id += '-';
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    return id;
}

std::string DesktopMimeType(const std::string& progId) {
    const std::string id = DesktopFileTypeId(progId);
    return id.empty() ? std::string() : "application/x-" + id;
}

TStrings CommandSuffixArguments(const std::string& suffix) {
    TStrings args;
    std::string current;
    bool inQuotes = false;
    bool hasArg = false;
    for (char c : suffix) {
        if (c == '"') {
            inQuotes = !inQuotes;
            hasArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (hasArg) args.push_back(current);
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg) args.push_back(current);
    for (std::string& a : args)
        if (a == "%1" || a == "%L") a = "%f";
    return args;
}

std::string DesktopExecArgument(const std::string& argument) {
    if (argument == "%f") return argument;  // the field code itself
    static const char* const kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';  // a literal percent sign is written twice
        out += c;
    }
    if (quote) out += '"';
    return DesktopValue(out);
}

std::string DesktopMimePackageText(const TDesktopFileType& type) {
    const std::string mime = DesktopMimeType(type.ProgId);
    if (mime.empty() || !ValidExtension(type.Extension) || HasLineBreak(type.Description)) return std::string();
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    text += "  <mime-type type=\"" + mime + "\">\n";
    text += "    <comment>" + XmlEscape(type.Description) + "</comment>\n";
    text += "    <glob pattern=\"*." + XmlEscape(type.Extension) + "\"/>\n";
    text += "  </mime-type>\n";
    text += "</mime-info>\n";
    return text;
}

std::string DesktopEntryText(const TDesktopFileType& type) {
    const std::string mime = DesktopMimeType(type.ProgId);
    if (mime.empty() || type.ProgramPath.empty() || HasLineBreak(type.ProgramPath) ||
        HasLineBreak(type.Description))
        return std::string();
    std::string exec = DesktopExecArgument(type.ProgramPath);
    for (const std::string& a : type.Arguments) {
        if (HasLineBreak(a)) return std::string();
        exec += " " + DesktopExecArgument(a);
    }
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + DesktopValue(type.Description.empty() ? type.ProgId : type.Description) + "\n";
    text += "Exec=" + exec + "\n";
    text += "MimeType=" + mime + ";\n";
    text += "NoDisplay=true\n";
    text += "Terminal=false\n";
    return text;
}

bool InstallDesktopFileType(const TDesktopFileType& type, bool& changed, std::string& error) {
    changed = false;
    const std::string mimeText = DesktopMimePackageText(type);
    const std::string entryText = DesktopEntryText(type);
    if (mimeText.empty() || entryText.empty()) {
        error = "the file type cannot be expressed for the desktop";
        return false;
    }
    const std::string data = DataFolder();
    if (data.empty()) {
        error = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
        return false;
    }
    const std::string id = DesktopFileTypeId(type.ProgId);
    const fs::path mimeFolder = fs::path(data) / "mime";
    const fs::path appsFolder = fs::path(data) / "applications";
    bool mimeChanged = false;
    bool entryChanged = false;
    if (!PutFile(mimeFolder / "packages" / (id + ".xml"), mimeText, mimeChanged, error)) return false;
    if (!PutFile(appsFolder / (id + ".desktop"), entryText, entryChanged, error)) return false;
    if (mimeChanged) StartDetached("update-mime-database", mimeFolder.string());
    if (entryChanged) StartDetached("update-desktop-database", appsFolder.string());
    changed = mimeChanged || entryChanged;
    return true;
}
