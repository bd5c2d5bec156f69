/*
 * Splits and joins path texts, maps stored names to files on disk, and lists, copies, deletes and
 * measures files and folders. The folder walks and the copy and mask routines draw on one sorted
 * listing that sorts entries into files, folders and others, so their results come in a repeatable
 * order and links to folders are not followed. Failures mostly come back as false, -1 or an empty
 * result, since the file system calls mainly use the error-code forms. The name resolver keeps the
 * folder indexes it has built for as long as it lives; the other routines keep no state between
 * calls.
 */
#include "shared/core/ZyfilePath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "platform/ZyFileMask.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyfileText.h"

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Index just after the last separator ("/" or "\"), 0 when there is none.
std::size_t NameStart(const std::string& fileName) {
    // Both separators count on every platform, so "a\b/c.txt" gives 4, the start of "c.txt". For a
    // text ending in a separator the result is its length and the name part is empty.
    const std::size_t pos = fileName.find_last_of("/\\");
    return pos == std::string::npos ? 0 : pos + 1;
}

std::string NamePart(const std::string& fileName) { return fileName.substr(NameStart(fileName)); }

// What a walk sees of one folder entry. Links to files count as files; links to folders (and
// anything that is neither file nor folder) are left alone, so no walk can loop or leave its
// tree.
enum class TEntryKind { File, Folder, Other };

struct TEntry {
    std::string name;
    TEntryKind kind = TEntryKind::Other;
};

TEntryKind KindOf(const fs::directory_entry& e) {
    std::error_code ec;
    // The entry is examined without following links first; asking for the followed status at once
    // would make a link to a folder look like a real folder and let the walks enter it.
    const fs::file_status ls = e.symlink_status(ec);
    if (ec) return TEntryKind::Other;
    if (fs::is_symlink(ls)) {
        // A link whose target is gone has no regular-file status and so ends up as Other.
        const fs::file_status st = e.status(ec);
        return !ec && fs::is_regular_file(st) ? TEntryKind::File : TEntryKind::Other;
    }
    if (fs::is_directory(ls)) return TEntryKind::Folder;
    if (fs::is_regular_file(ls)) return TEntryKind::File;
    return TEntryKind::Other;
}

// The entries of a folder by name ignoring case (then by bytes, so the order is total). An
// unreadable or missing folder has no entries, as a failed search has none; error, when given,
// gets the system's error number of a folder that could not be read (0 otherwise).
std::vector<TEntry> ListEntries(const std::string& folder, int* error = nullptr) {
    std::vector<TEntry> out;
    std::error_code ec;
    if (error) *error = 0;
    // An empty path cannot be opened as a folder, so "" is turned into "." here, while callers go
    // on building names without a prefix.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) {
        if (error) *error = ec.value() != 0 ? ec.value() : EIO;
        return out;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            if (error) *error = ec.value() != 0 ? ec.value() : EIO;
            break;
        }
        out.push_back({it->path().filename().string(), KindOf(*it)});
    }
    // The lower-cased names are computed once per entry and kept beside it, not again in each
    // comparison. Names "B", "a", "A" come out as "A", "a", "B": the keys put both spellings of a
    // first, and the byte order decides between them.
    std::vector<std::pair<std::string, TEntry>> keyed;
    keyed.reserve(out.size());
    for (auto& e : out) keyed.emplace_back(LowerCaseText(e.name), std::move(e));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    out.clear();
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Folder text with exactly the trailing "/" the walks append names to ("" stays "": the
// current folder, names without prefix).
std::string WalkFolder(const std::string& folder) {
    // Unlike WithSlash, this leaves "" alone; adding a slash would turn the current folder into
    // the root.
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

// Copies one file; an existing target is replaced even when it is read-only (the shell copy
// answers every question with yes).
bool CopyOneFile(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // The status is that of the target itself, not of what a link points at, so a link to a folder
    // passes the next test and is replaced by the file.
    const fs::file_status ts = fs::symlink_status(target, ec);
    if (fs::is_directory(ts)) return false;
    if (fs::exists(ts)) {
        bool writable = true;
        // A link is removed so that the copy takes its place and does not write through to the
        // file it points at. A target without the owner-write bit is removed because it could not
        // be opened for overwriting.
        if (fs::is_symlink(ts) || (GetOwnerWritable(target.string(), writable) && !writable)) fs::remove(target, ec);
    }
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Copies a folder's content into target (created when missing). Links to folders are skipped.
bool CopyTree(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // The error code is not looked at, because the folder test below decides: a folder that
    // already exists is as good as a new one.
    fs::create_directories(target, ec);
    if (!fs::is_directory(target)) return false;
    // The copy stands to the left of "&& ok" in the loop, so one failure does not stop the
    // remaining entries from being copied; it only makes the final result false. Entries of kind
    // Other are passed over without counting as failures.
    bool ok = true;
    for (const TEntry& e : ListEntries(source.string())) {
        if (e.kind == TEntryKind::File)
            ok = CopyOneFile(source / e.name, target / e.name) && ok;
        else if (e.kind == TEntryKind::Folder)
            ok = CopyTree(source / e.name, target / e.name) && ok;
    }
    return ok;
}

// True when `inner` is `outer` or lies below it (both made absolute and normal).
bool IsSameOrBelow(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // The existing leading part is resolved through links and the rest only tidied as text, so a
    // target that is yet to be created can be compared too. The comparison goes component by
    // component, which keeps "/a/bc" from counting as below "/a/b".
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// The folder must be empty or end in a separator, since names are appended directly. Matches of a
// folder are added before those of its subfolders. Of the attribute bits only faDirectory and
// faHidden have an effect here.
void FindFilesByAttrInto(const std::string& folder, const std::string& mask, int attrMask, TStrings& list) {
    const std::vector<TEntry> entries = ListEntries(folder);
    for (const TEntry& e : entries) {
        if (e.kind == TEntryKind::Other) continue;
        if (e.kind == TEntryKind::Folder && !(attrMask & faDirectory)) continue;
        if (IsHiddenName(e.name) && !(attrMask & faHidden)) continue;
        if (MatchesFileMask(e.name, mask)) list.push_back(folder + e.name);
    }
    for (const TEntry& e : entries) {
        // Subfolders are walked whether or not their names match the mask and even without
        // faDirectory, which only decides if folders themselves are listed. Hidden ones are
        // entered only with faHidden.
        if (e.kind != TEntryKind::Folder) continue;
        if (IsHiddenName(e.name) && !(attrMask & faHidden)) continue;
        FindFilesByAttrInto(folder + e.name + "/", mask, attrMask, list);
    }
}

// Needs a folder text ending in "/". Hidden files count towards the sum, but hidden folders are
// not entered. A file whose size cannot be read adds nothing.
long long FolderSizeOf(const std::string& folder, bool recurse) {
    long long sum = 0;
    for (const TEntry& e : ListEntries(folder)) {
        if (e.kind == TEntryKind::File) {
            std::error_code ec;
            const auto size = fs::file_size(folder + e.name, ec);
            if (!ec) sum += static_cast<long long>(size);
        } else if (e.kind == TEntryKind::Folder && recurse && !IsHiddenName(e.name)) {
            sum += FolderSizeOf(folder + e.name + "/", true);
        }
    }
    return sum;
}

// An empty text becomes "/", the root, so callers that may hold an empty folder have to test for
// it first.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path texts

std::string IncludeBackslash(const std::string& path) {
    const std::string trimmed = TrimText(path);
    if (trimmed.empty()) return {};
    if (path.back() == '/') return trimmed;
    return path + "/";
}

std::string ExcludeTrailingSlash(const std::string& text) {
    const std::string trimmed = TrimText(text);
    if (trimmed.empty()) return {};
    if (text.back() == '/') return text.substr(0, text.size() - 1);
    return trimmed;
}

// Only the last dot of the name part counts: "dir.d/x.tar.gz" gives "gz", and "dir.d/x" gives an
// empty text because the folder's dot is cut off beforehand.
std::string ExtractFileExtNoDot(const std::string& fileName) {
    const std::string name = NamePart(fileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A name whose only dot is its first character, such as ".profile", gives an empty text.
std::string ExtractFileNameNoExt(const std::string& fileName) {
    const std::string name = NamePart(fileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsAbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    if (path.size() < 3) return false;
    // Accepts network names such as "\\server" and drive paths such as "C:\x" or "C:/x". "C:x" is
    // refused because it depends on the current folder of that drive. The length test above keeps
    // path[2] in range.
    return (path[0] == '\\' && path[1] == '\\') || (path[1] == ':' && IsSep(path[2]));
}

int PathDepth(const std::string& path) {
    // A leading separator is not counted, so "/a/b/c" and "a/b/c" both give 2. A trailing
    // separator does count: "a/b/" also gives 2.
    const std::size_t from = !path.empty() && IsSep(path[0]) ? 1 : 0;
    return static_cast<int>(std::count_if(path.begin() + static_cast<std::ptrdiff_t>(from), path.end(), IsSep));
}

std::string UncPathOf(const std::string& path) {
    std::string network;
    if (!path.empty() && path[0] == '/' && NetworkNameOfPath(path, network)) return network;
    return path;
}

std::string ExtractFilePath(const std::string& fileName) { return fileName.substr(0, NameStart(fileName)); }

std::string ExtractFileDir(const std::string& fileName) {
    std::string dir = ExtractFilePath(fileName);
    // The length test keeps the root: "/x" gives "/", while "/a/x" gives "/a".
    if (dir.size() > 1 && IsSep(dir.back())) dir.pop_back();
    return dir;
}

std::string ExtractFileName(const std::string& fileName) { return NamePart(fileName); }

std::string ExtractFileExt(const std::string& fileName) {
    const std::size_t start = NameStart(fileName);
    const std::size_t dot = fileName.rfind('.');
    // A dot before the name part belongs to a folder: for "a.d/b" the dot is at 1 and the name
    // starts at 4, so there is no extension. Otherwise the result includes the dot.
    return dot == std::string::npos || dot < start ? std::string() : fileName.substr(dot);
}

// The extension is expected with its dot: "a/b.txt" with ".bak" gives "a/b.bak", and "a.d/b" gives
// "a.d/b.bak". An empty extension removes the old one.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t start = NameStart(fileName);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < start) return fileName + extension;
    return fileName.substr(0, dot) + extension;
}

std::string ExcludeTrailingBackslash(const std::string& path) {
    // A single "/" is kept, since removing it would leave an empty text in place of the root.
    if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

bool FileExists(const std::string& fileName) {
    std::error_code ec;
    const fs::file_status st = fs::status(fileName, ec);
    // Links are followed, so a link whose target is gone does not exist here. Whatever exists and
    // is not a folder counts as a file, devices included.
    return !fileName.empty() && !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DirectoryExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

bool ForceDirectories(const std::string& folder) {
    if (TrimText(folder).empty()) return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The answer is whether the folder is there now, not whether it was just created, so an
    // existing folder gives true.
    return fs::is_directory(folder, ec);
}

long long FileSizeOf(const std::string& fileName) {
    std::error_code ec;
    const auto size = fs::file_size(fileName, ec);
    // The -1 keeps a failed query apart from an empty file, whose size is 0.
    return ec ? -1 : static_cast<long long>(size);
}

// ---------------------------------------------------------------------------------------------
// Stored names

bool IsSafeStoredName(const std::string& storedName) {
    // Accepts only relative names that cannot climb out of the folder they are joined to: no
    // leading separator, no drive colon or NUL byte, and no empty, "." or ".." part between
    // separators of either kind. "a\b/c" passes; "a//b", "a/" and "a\..\b" do not.
    if (storedName.empty() || IsSep(storedName[0])) return false;
    if (storedName.find(':') != std::string::npos || storedName.find('\0') != std::string::npos) return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t pos = storedName.find_first_of("/\\", from);
        const std::string part = storedName.substr(from, pos == std::string::npos ? std::string::npos : pos - from);
        if (part.empty() || part == "." || part == "..") return false;
        if (pos == std::string::npos) return true;
        from = pos + 1;
    }
}

// Lower-casing loses the spelling on disk, which is why going back to a real file needs the
// resolver's search ignoring case. "Sub/File.TXT" becomes "sub\file.txt".
std::string PathToStoredName(const std::string& relativePath) {
    std::string s = relativePath;
    std::replace(s.begin(), s.end(), '/', '\\');
    return LowerCaseText(s);
}

// When the name is refused, relativePath keeps its former content.
bool StoredNameToPath(const std::string& storedName, std::string& relativePath) {
    if (!IsSafeStoredName(storedName)) return false;
    std::string s = storedName;
    std::replace(s.begin(), s.end(), '\\', '/');
    relativePath = s;
    return true;
}

bool ResolveStoredName(const std::string& baseFolder, const std::string& storedName, std::string& path) {
    // The resolver lives for this one call, so each call sees the current folder content. For many
    // names below one base, a shared TStoredNameResolver avoids listing the same folders again.
    TStoredNameResolver resolver(baseFolder);
    return resolver.Resolve(storedName, path);
}

struct TStoredNameResolver::TFolderIndex {
    // Lower-cased name -> the name on disk that a search by name order meets first.
    std::unordered_map<std::string, std::string> byLowerName;
};

TStoredNameResolver::TStoredNameResolver(std::string baseFolder)
    : base_(baseFolder.empty() ? std::string() : WithSlash(baseFolder)) {}

// Defined here because TFolderIndex is a complete type only in this file, and deleting the indexes
// needs that.
TStoredNameResolver::~TStoredNameResolver() = default;

// Lists a folder at its first use and answers from the kept index afterwards. Entries that appear
// later are not noticed during the life of the resolver, and a folder that could not be opened
// keeps an empty index.
const TStoredNameResolver::TFolderIndex& TStoredNameResolver::IndexOf(const std::string& folder) {
    auto found = folders_.find(folder);
    if (found != folders_.end()) return *found->second;
    auto index = std::make_unique<TFolderIndex>();
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (!ec) {
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::string name = it->path().filename().string();
            std::string key = LowerCaseText(name);
            auto slot = index->byLowerName.find(key);
            // The listing order is the file system's; the smallest name in byte order is the one
            // the sorted search of ResolveStoredName meets first.
            if (slot == index->byLowerName.end())
                index->byLowerName.emplace(std::move(key), std::move(name));
            else if (name < slot->second)
                slot->second = std::move(name);
        }
    }
    return *folders_.emplace(folder, std::move(index)).first->second;
}

// Walks the name part by part below the base. With "Sub/File.TXT" on disk below "/data/",
// "sub\file.txt" gives "/data/Sub/File.TXT". A part that is not found keeps its stored spelling,
// so the result is also usable as the path of a new file; true therefore means the name was
// acceptable, not that the file exists.
bool TStoredNameResolver::Resolve(const std::string& storedName, std::string& path) {
    std::string relative;
    if (!StoredNameToPath(storedName, relative)) return false;
    std::string current = base_;
    std::size_t from = 0;
    bool searching = true;  // once a component is missing, nothing below it can exist
    for (;;) {
        const std::size_t pos = relative.find('/', from);
        std::string part = relative.substr(from, pos == std::string::npos ? std::string::npos : pos - from);
        if (searching) {
            std::error_code ec;
            // The exact spelling wins and is checked on disk each time; the index is built only
            // when that fails. The status does not follow links, so a link with a missing target
            // still counts as present.
            if (!fs::exists(fs::symlink_status(current + part, ec))) {
                const TFolderIndex& index = IndexOf(current);
                const auto match = index.byLowerName.find(LowerCaseText(part));
                if (match != index.byLowerName.end())
                    part = match->second;
                else
                    searching = false;
            }
        }
        current += part;
        if (pos == std::string::npos) break;
        current += '/';
        from = pos + 1;
    }
    path = current;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Well-known folders

std::string GetTempFolder() {
    const std::string tmp = EnvText("TMPDIR");
    // A relative TMPDIR would depend on the working folder, so it is ignored just like an empty
    // one.
    return WithSlash(tmp.empty() || tmp[0] != '/' ? std::string("/tmp") : tmp);
}

namespace {

// An XDG variable counts only with an absolute path; otherwise $HOME + fallback.
std::string XdgFolder(const char* variable, const char* homeRelative) {
    // With the variable unset and HOME as "/home/me", ".local/share" gives
    // "/home/me/.local/share/". Without HOME the temp folder is used. The folder is not created
    // here.
    const std::string v = EnvText(variable);
    if (!v.empty() && v[0] == '/') return WithSlash(v);
    const std::string home = EnvText("HOME");
    if (home.empty()) return GetTempFolder();
    return WithSlash(WithSlash(home) + homeRelative);
}

}  // namespace

std::string GetUserAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetUserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetProgramFolder() { return ExtractFilePath(ProgramPath()); }

// ---------------------------------------------------------------------------------------------
// File operations

bool DeleteFileNow(const std::string& fileName) {
    if (fileName.empty()) return false;
    std::error_code ec;
    const fs::file_status ls = fs::symlink_status(fileName, ec);
    if (ec || !fs::exists(ls) || fs::is_directory(ls)) return false;
    // Removing a link leaves its target alone, so the write bit is not asked about for links.
    if (!fs::is_symlink(ls)) {
        bool writable = true;
        if (GetOwnerWritable(fileName, writable) && !writable) return false;
    }
    return fs::remove(fileName, ec) && !ec;
}

// Stricter than CopyOneFile: the target must be a file name, not a folder, and missing parent
// folders are not created. When the write bit cannot be read, as with a target that does not exist
// yet, the copy goes ahead.
bool CopyFileOverwrite(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty() || !FileExists(source)) return false;
    std::error_code ec;
    if (fs::is_directory(target, ec)) return false;
    // Like the original, a read-only target is not overwritten.
    bool writable = true;
    if (GetOwnerWritable(target, writable) && !writable) return false;
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Handles three kinds of source: a name with "*" or "?" copies the matching entries into target, a
// folder is copied with its content, and a single file is copied into an existing folder or to
// target as its new name.
bool ShellCopyFiles(const std::string& source, const std::string& target) {
    if (TrimText(source).empty() || TrimText(target).empty()) return false;
    std::error_code ec;
    const std::string name = NamePart(source);
    const fs::path targetPath(target);
    if (name.find_first_of("*?") != std::string::npos) {
        // "folder/mask": every matching entry of the folder goes into target.
        const std::string folder = ExtractFilePath(source);
        const std::string walk = folder.empty() ? std::string() : folder;
        if (!DirectoryExists(folder.empty() ? "." : folder)) return false;
        // The listing is taken before target is created, so a target folder new in this source
        // folder is not itself among the entries to copy.
        const std::vector<TEntry> entries = ListEntries(walk);
        for (const TEntry& e : entries)
            if (e.kind == TEntryKind::Folder && MatchesFileMask(e.name, name) &&
                IsSameOrBelow(targetPath, fs::path(walk.empty() ? "." : walk) / e.name))
                return false;  // a folder cannot be copied into itself
        // Created only after the checks on all matching folders, so a refused copy leaves nothing
        // behind.
        fs::create_directories(targetPath, ec);
        if (!fs::is_directory(targetPath)) return false;
        bool ok = true;
        for (const TEntry& e : entries) {
            if (!MatchesFileMask(e.name, name)) continue;
            const fs::path from = fs::path(walk.empty() ? "." : walk) / e.name;
            if (e.kind == TEntryKind::File)
                ok = CopyOneFile(from, targetPath / e.name) && ok;
            else if (e.kind == TEntryKind::Folder)
                ok = CopyTree(from, targetPath / e.name) && ok;
        }
        return ok;
    }
    const fs::path sourcePath = fs::path(source).lexically_normal();
    if (fs::is_directory(sourcePath, ec)) {
        // Copying "/a/src" to "/b" fills "/b/src" when "/b" exists and "/b" itself when it does
        // not. The trailing slash has to go first, because filename() of a path ending in "/" is
        // empty.
        const fs::path dest = fs::is_directory(targetPath, ec)
                                  ? targetPath / fs::path(ExcludeTrailingBackslash(sourcePath.string())).filename()
                                  : targetPath;
        // CopyTree creates its target before listing the source, so a target inside the source
        // would be found there and copied into itself over and over.
        if (IsSameOrBelow(dest, sourcePath)) return false;
        return CopyTree(sourcePath, dest);
    }
    if (!FileExists(source)) return false;
    fs::path dest = targetPath;
    if (fs::is_directory(targetPath, ec)) {
        dest = targetPath / NamePart(source);
    } else if (targetPath.has_parent_path()) {
        // The target is taken as a file name here, so the folders above it are created. An error
        // shows up when the copy itself fails.
        fs::create_directories(targetPath.parent_path(), ec);
    }
    return CopyOneFile(sourcePath, dest);
}

bool ShellDeleteFolder(const std::string& folder, bool toRecycleBin, bool showProgress) {
    (void)showProgress;  // no window is ever shown
    std::string f = folder;
    // Without the slash a link to a folder can be recognised below; with it the system would
    // follow the link. For "/" this leaves an empty text, which is then refused.
    if (!f.empty() && f.back() == '/') f.pop_back();
    // Never the root, and never a path that depends on the working folder.
    if (TrimText(f).empty() || f[0] != '/') return false;
    // Normalising the text catches detours to the root, such as "/a/..".
    const fs::path normal = fs::path(f).lexically_normal();
    if (normal == "/" || normal.relative_path().empty()) return false;
    if (!DirectoryExists(f)) return false;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(f, ec))) {
        // A link to a folder: the link goes, what it points at stays.
        return fs::remove(f, ec) && !ec;
    }
    if (toRecycleBin) return MoveToTrash(f);
    fs::remove_all(f, ec);
    if (ec) {
        // Folders without the owner-write bit hold on to their entries; the shell deletes
        // read-only items too, so they are opened up and the deletion tried again.
        fs::recursive_directory_iterator it(f, fs::directory_options::skip_permission_denied, ec);
        // The start folder is not among the entries the iterator visits, so it gets its write bit
        // separately. In the loop each folder is opened up before the iterator steps into it.
        SetOwnerWritable(f, true);
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            if (it->is_directory(e2) && !it->is_symlink(e2)) SetOwnerWritable(it->path().string(), true);
        }
        ec.clear();
        fs::remove_all(f, ec);
    }
    // Success is judged by the folder being gone, whichever of the two attempts removed it.
    return !fs::exists(fs::symlink_status(f, ec));
}

bool DeleteFilesByMask(const std::string& folder, const std::string& mask, int& count) {
    count = 0;
    // A missing folder counts as success, since there is nothing left to delete; count stays 0.
    if (!DirectoryExists(folder)) return true;
    const std::string dir = IncludeBackslash(folder);
    bool ok = true;
    for (const TEntry& e : ListEntries(dir)) {
        if (e.kind != TEntryKind::File) continue;
        if (!MatchesFileMask(e.name, mask)) continue;
        // Read-only files are refused by DeleteFileNow and make the result false, but the
        // remaining matches are still tried. Subfolders are not entered.
        if (DeleteFileNow(dir + e.name))
            ++count;
        else
            ok = false;
    }
    return ok;
}

int DeleteListedFiles(TStrings& list) {
    for (auto it = list.begin(); it != list.end();) {
        // Entries that no longer exist leave the list together with the deleted ones, so what
        // remains, and is counted in the result, are the files that could not be deleted.
        if (!FileExists(*it) || DeleteFileNow(*it))
            it = list.erase(it);
        else
            ++it;
    }
    return static_cast<int>(list.size());
}

bool CanOpenExclusive(const std::string& fileName) {
    if (!FileExists(fileName)) return false;
    bool writable = true;
    // A write bit that cannot be read counts as not writable here, whereas DeleteFileNow goes
    // ahead in that case.
    if (!GetOwnerWritable(fileName, writable) || !writable) return false;
    return HasReadWriteAccess(fileName) && !IsFileLockedByAnyProcess(fileName);
}

TDateTime FileTimeToDateTime(std::filesystem::file_time_type fileTime) {
    const auto sys = std::chrono::file_clock::to_sys(fileTime);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
    long long secs = ns / 1000000000;
    long long rest = ns % 1000000000;
    // Division rounds towards zero, so times before 1970 need a correction to keep the fraction
    // positive: -1.5 s first splits into -1 and -500000000 ns, then becomes -2 and 500000000 ns.
    if (rest < 0) {
        rest += 1000000000;
        --secs;
    }
    return UnixToDateTime(static_cast<std::time_t>(secs), static_cast<long>(rest));
}

bool IsReadOnlyFile(const std::string& fileName) {
    bool writable = true;
    // A file whose write bit cannot be read is reported as read-only, the cautious answer for a
    // caller about to write.
    if (!GetOwnerWritable(fileName, writable)) return true;
    return !writable;
}

bool ClearReadOnly(const std::string& fileName) { return SetOwnerWritable(fileName, true); }

// ---------------------------------------------------------------------------------------------
// Folder walks

namespace {

void FindFilesInto(const std::string& folder, const std::string& mask, bool recurse, TStrings& list,
                   std::vector<TUnlistedFolder>* unlisted) {
    const std::string dir = WalkFolder(folder);
    int error = 0;
    const std::vector<TEntry> entries = ListEntries(dir, &error);
    // The folder is reported with its trailing slash, and the current folder as "./" so that the
    // entry is not empty. The walk then goes on with the other folders.
    if (error != 0 && unlisted) unlisted->push_back({dir.empty() ? std::string("./") : dir, error});
    for (const TEntry& e : entries)
        if (e.kind == TEntryKind::File && MatchesFileMask(e.name, mask)) list.push_back(dir + e.name);
    if (!recurse) return;
    // The mask applies to file names only, so folders are entered whatever they are called, hidden
    // ones included.
    for (const TEntry& e : entries)
        if (e.kind == TEntryKind::Folder) FindFilesInto(dir + e.name, mask, true, list, unlisted);
}

}  // namespace

void FindFilesToList(const std::string& folder, const std::string& mask, bool recurse, TStrings& list) {
    FindFilesInto(folder, mask, recurse, list, nullptr);
}

void FindFilesToListReporting(const std::string& folder, const std::string& mask, bool recurse, TStrings& list,
                              std::vector<TUnlistedFolder>& unlisted) {
    FindFilesInto(folder, mask, recurse, list, &unlisted);
}

TStrings FindFilesByAttr(const std::string& pathMask, int attrMask) {
    TStrings list;
    const std::size_t start = NameStart(pathMask);
    FindFilesByAttrInto(pathMask.substr(0, start), pathMask.substr(start), attrMask, list);
    return list;
}

std::string FilesStampText(const std::string& pathMask) {
    try {
        std::string out;
        // Without faDirectory no folder names are listed, yet files in subfolders are included.
        // The sorted walk makes the text repeatable as long as the files stay unchanged.
        for (const std::string& file : FindFilesByAttr(pathMask, faReadOnly | faHidden | faSysFile | faArchive)) {
            std::error_code ec;
            const fs::file_status st = fs::status(file, ec);
            // A file that disappears or cannot be queried between listing and reading is left out,
            // and the rest still contribute.
            if (ec || !fs::is_regular_file(st)) continue;
            const auto size = fs::file_size(file, ec);
            if (ec) continue;
            const auto time = fs::last_write_time(file, ec);
            if (ec) continue;
            const auto sys = std::chrono::file_clock::to_sys(time);
            const long long ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
            out += std::to_string(size) + std::to_string(ns);
        }
        return out;
    } catch (...) {
        // An exception gives the same empty text as a mask without matches.
        return {};
    }
}

long long FolderSize(const std::string& folder, bool recurse) {
    // An empty folder has to be refused before WithSlash, which would turn it into the root. A
    // missing or unreadable folder gives 0, not -1, because its listing is simply empty.
    if (folder.empty()) return -1;
    try {
        return FolderSizeOf(WithSlash(folder), recurse);
    } catch (...) {
        return -1;
    }
}
