/*
 * Turns one file-type description into two texts, a MIME package and a desktop entry, and puts
 * them below the user's data folder. InstallDesktopFileType builds both before it writes either;
 * an empty text means the type was refused. The identifier derived from ProgId names both files
 * and the MIME type, which ties the entry to the package. The on/off switch stands apart:
 * InstallDesktopFileType does not consult it, so a caller has to ask
 * DesktopFileTypeRegistrationEnabled first.
 */
#include "platform/ZyFileTypes.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "platform/FileOutput.h"
#include "platform/ZyProcess.h"

namespace fs = std::filesystem;

namespace {

// Atomic, so the switch can be set on one thread while another asks for it.
std::atomic<bool> gDesktopEnabled{true};

// An unset variable and an empty one both come back as empty text, so callers need a single test.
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

// The ranges are spelled out so that the answer does not depend on the locale; the bytes of
// non-ASCII letters are refused.
bool IsPlainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool ValidExtension(const std::string& extension) {
    if (extension.empty()) return false;
    for (char c : extension)
        if (!IsPlainNameChar(c) && c != '.') return false;
    // Inner dots are fine, so "tar.gz" passes, while ".gz" and "gz." do not: the glob pattern adds
    // its own "*." in front.
    return extension.front() != '.' && extension.back() != '.';
}

// A desktop entry is read line by line, so a break inside a value would end it and turn the rest
// into a line of its own.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A language code as both files write it: "de", "pt_BR", "sr@latin".
bool ValidLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 16) return false;
    // The cast matters: isalnum is undefined for negative values, which bytes above 127 are where
    // char is signed.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '@' && c != '-') return false;
    return true;
}

// The translations both files can carry: a valid code and a text on one line.
std::vector<std::pair<std::string, std::string>> UsableTranslations(const TDesktopFileType& type) {
    std::vector<std::pair<std::string, std::string>> usable;
    for (const auto& [code, text] : type.LocalizedDescriptions)
        if (ValidLanguageCode(code) && !text.empty() && !HasLineBreak(text)) usable.emplace_back(code, text);
    return usable;
}

// A string value of a desktop entry key: the backslash is the one escape character.
std::string DesktopValue(const std::string& text) {
    // Line breaks are not escaped here; DesktopEntryText checks for them before it builds its
    // lines.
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
    // An empty file puts only the string stream into a failed state, not the input, so it counts
    // as read, with empty text.
    return !in.bad();
}

// True when the file holds the text afterwards; `changed` when it had to be written.
bool PutFile(const fs::path& file, const std::string& text, bool& changed, std::string& error) {
    std::string old;
    // A file that is missing or cannot be read counts as different and goes on to be written.
    if (ReadWhole(file, old) && old == text) return true;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Whether the folder is there afterwards decides, not the error code, so a folder that another
    // process made meanwhile is fine.
    if (!fs::is_directory(file.parent_path())) {
        error = "cannot create folder " + file.parent_path().string();
        return false;
    }
    if (!WriteFileAtomically(file.string(), text, 0644, error)) return false;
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
    // Runs of dots and blanks give one "-", and none is left at either end: "My. App" becomes
    // "my-app", because the blank finds the "-" of the dot already there. Other characters are
    // dropped. Different identifiers can therefore meet in one id, as "a.b" and "a b" do, and
    // would then share their files.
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
    // Kept apart from `current` so that a quoted empty argument ("") still counts as one. The
    // suffix ` -f "%1"` gives "-f" and "%1", and the latter then becomes "%f".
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
    // Only a whole argument is replaced. In "--file=%1" the percent sign stays, and
    // DesktopExecArgument later writes it twice, as literal text.
    for (std::string& a : args)
        if (a == "%1" || a == "%L") a = "%f";
    return args;
}

std::string DesktopExecArgument(const std::string& argument) {
    if (argument == "%f") return argument;  // the field code itself
    static const char* const kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument needs the quotes too, or it would vanish between the blanks of the Exec
    // line.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';  // a literal percent sign is written twice
        out += c;
    }
    if (quote) out += '"';
    // Two layers of escaping, in this order: first the quoting of the argument, then the string
    // value of the key. So a$b becomes "a\$b" within quotes and is stored as "a\\$b"; 100% needs
    // no quotes and becomes 100%%.
    return DesktopValue(out);
}

std::string DesktopMimePackageText(const TDesktopFileType& type) {
    const std::string mime = DesktopMimeType(type.ProgId);
    if (mime.empty() || !ValidExtension(type.Extension) || HasLineBreak(type.Description)) return std::string();
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node info = doc.append_child("mime-info");
    info.append_attribute("xmlns") = "http://www.freedesktop.org/standards/shared-mime-info";
    pugi::xml_node mimeType = info.append_child("mime-type");
    mimeType.append_attribute("type") = mime.c_str();
    // The texts go in as they are, since pugixml escapes markup characters when it saves. This
    // comment without a language is the default beside the translated ones below.
    mimeType.append_child("comment").text() = type.Description.c_str();
    for (const auto& [code, text] : UsableTranslations(type)) {
        pugi::xml_node comment = mimeType.append_child("comment");
        comment.append_attribute("xml:lang") = code.c_str();
        comment.text() = text.c_str();
    }
    mimeType.append_child("glob").append_attribute("pattern") = ("*." + type.Extension).c_str();
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

std::string DesktopEntryText(const TDesktopFileType& type) {
    const std::string mime = DesktopMimeType(type.ProgId);
    if (mime.empty() || type.ProgramPath.empty() || HasLineBreak(type.ProgramPath) ||
        HasLineBreak(type.Description))
        return std::string();
    // Program and arguments are quoted one by one and joined with bare blanks, so a blank inside a
    // path does not split it.
    std::string exec = DesktopExecArgument(type.ProgramPath);
    for (const std::string& a : type.Arguments) {
        if (HasLineBreak(a)) return std::string();
        exec += " " + DesktopExecArgument(a);
    }
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + DesktopValue(type.Description.empty() ? type.ProgId : type.Description) + "\n";
    for (const auto& [code, name] : UsableTranslations(type)) text += "Name[" + code + "]=" + DesktopValue(name) + "\n";
    text += "Exec=" + exec + "\n";
    // The value is a list, whose entries end with a semicolon.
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
    // The tool takes the "mime" folder itself, not the "packages" folder below it that holds the
    // file.
    if (mimeChanged) StartDetached("update-mime-database", mimeFolder.string());
    if (entryChanged) StartDetached("update-desktop-database", appsFolder.string());
    changed = mimeChanged || entryChanged;
    return true;
}
