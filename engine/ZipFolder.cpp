/*
 * Packs the plain files of one folder into a ZIP archive through libzip. ZipFolder collects and
 * sorts the usable names first, then either writes a bare end record for an empty folder or passes
 * each name to a TZipWriter and closes it. Errors inside travel as exceptions up to ZipFolder,
 * which logs them and returns false. The writer's destructor drops an archive that was not closed.
 */
#include "engine/ZipFolder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <zip.h>

#include "platform/FileOutput.h"
#include "shared/core/ZyLog.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives the catch-all handler an exception object to log when something not derived from
// std::exception was thrown.
struct UnknownError : std::runtime_error {
    UnknownError() : std::runtime_error("unknown error") {}
};

// libzip archive being written; discarded unless closed successfully.
class TZipWriter {
public:
    explicit TZipWriter(const std::string& path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip_) {
            zip_error_t ze;
            // Without an archive handle there is just the error code, so the text comes from a
            // temporary zip_error_t. It is copied into a string before zip_error_fini releases it.
            zip_error_init_with_code(&ze, error);
            const std::string text = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error("Cannot create " + Quoted(path) + ": " + text);
        }
    }
    ~TZipWriter() {
        if (zip_) zip_discard(zip_);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddFile(const std::string& file, const std::string& name) {
        // Offset 0 and length -1 take the whole file. libzip reads the content during zip_close,
        // so the file must stay in place until Close.
        zip_source_t* source = zip_source_file(zip_, file.c_str(), 0, -1);
        if (!source) Fail("Cannot read " + Quoted(file));
        const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A successful zip_file_add hands the source to the archive; after a failure it still
            // belongs here and must be freed before Fail throws.
            zip_source_free(source);
            Fail("Cannot add " + Quoted(file));
        }
        // Deflate at zlib's normal level (6), which the archive also records as "normal".
        if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0)
            Fail("Cannot set the compression of " + Quoted(name));
    }
    // Writes the archive (libzip writes a temporary file and renames it: no partial archive).
    void Close() {
        // After a failed zip_close the handle is still open, so zip_ is cleared only on success
        // and otherwise left for the destructor to discard.
        if (zip_close(zip_) != 0) Fail("Cannot write the archive");
        zip_ = nullptr;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(zip_));
    }

    zip_t* zip_ = nullptr;
};

// An archive without entries: libzip writes no file for it, but the caller expects one.
void WriteEmptyZip(const std::string& path) {
    // An end record is 22 bytes long; the 18 bytes after the signature are zero, meaning no
    // entries and no comment.
    static const char kEndRecord[22] = {'P', 'K', 5, 6};
    std::string error;
    if (!WriteFileAtomically(path, std::string(kEndRecord, sizeof kEndRecord), 0666 & ~CurrentUmask(), error))
        throw std::runtime_error(error);
}

// An error, for example because the archive does not exist yet, counts as "not the same file".
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

bool ZipFolder(const std::string& folder, const std::string& zipPath) {
    const std::string failure = "Error zipping directory " + folder + " to file " + zipPath + ".";
    try {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') continue;  // hidden files are no normal files
            std::error_code ec;
            if (!entry.is_regular_file(ec) || ec) continue;
            if (SameFile(entry.path(), zipPath)) continue;  // never the archive into itself
            names.push_back(name);
        }
        // Directory iteration has no fixed order; sorting makes the entry order depend on the
        // names alone.
        std::sort(names.begin(), names.end());
        if (names.empty()) {
            WriteEmptyZip(zipPath);
            return true;
        }
        TZipWriter zip(zipPath);
        for (const std::string& name : names) zip.AddFile(fs::path(folder) / name, name);
        zip.Close();
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException(failure, e);
    } catch (...) {
        GetLog().ErrorWithException(failure, UnknownError());
    }
    return false;
}
