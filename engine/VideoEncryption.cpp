/*
 * Wraps the media library behind a replaceable table of function pointers and turns its failures
 * into log entries and return values. One mutex guards the table and the start count. Checking and
 * encrypting work on a copy of the table, while starting runs under the lock. Every library call
 * goes through a null check that throws, and the surrounding handlers log the exception, so a gap
 * in the table ends as a failed operation. Neither checking nor encrypting tests whether the
 * library was started.
 */
#include "engine/VideoEncryption.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/FileOutput.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "platform/yarvcrypt/yarvcrypt.h"

namespace {

std::mutex g_mutex;
TMediaCryptFunctions g_functions = LibraryMediaCryptFunctions();
int g_startCount = 0;

// Returns a copy so the lock is released before the library runs: a long encryption does not block
// the other functions, and a table installed meanwhile cannot mix into a running one.
TMediaCryptFunctions CurrentFunctions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_functions;
}

// A table entry that is missing is an error of the caller's making, reported like any other.
template <typename Fn>
Fn Required(Fn fn, const char* name) {
    if (!fn) throw std::runtime_error(std::string("media library function ") + name + " is not available");
    return fn;
}

// The library takes an empty text as a null pointer.
const char* TextArg(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

TMediaCryptFunctions LibraryMediaCryptFunctions() {
    TMediaCryptFunctions f;
    f.InitCheckMedia = &::InitCheckMedia;
    f.CheckMediaA = &::CheckMediaA;
    f.SetMediaOemTextA = &::SetMediaOemTextA;
    f.SetMediaAllowRestore = &::SetMediaAllowRestore;
    f.SetMediaCodecNameA = &::SetMediaCodecNameA;
    f.SetMediaCodecLinkA = &::SetMediaCodecLinkA;
    f.EncryptMediaFileA = &::EncryptMediaFileA;
    return f;
}

const TMediaCryptFunctions& MediaCryptFunctions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_functions;
}

void SetMediaCryptFunctions(const TMediaCryptFunctions* functions) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Table and count change under one lock, so no start can be counted against the wrong table.
    g_functions = functions ? *functions : LibraryMediaCryptFunctions();
    g_startCount = 0;
}

int VideoEncryptionStartCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_startCount;
}

// The library is called with g_mutex held, so two threads cannot both start it. The mutex is not
// recursive: an installed InitCheckMedia must not call back into functions here that lock it.
void InitVideoEncryption() {
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        if (g_startCount == 0) {
            const int r = Required(g_functions.InitCheckMedia, "InitCheckMedia")();
            if (r != 0) throw std::runtime_error("the media library could not start (code " + std::to_string(r) + ")");
        }
        // Reached only without an exception. If the library answers 5 and then 0, the first call
        // leaves the count at 0, the second makes it 1, and a third makes it 2 without calling the
        // library.
        ++g_startCount;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error while initializing video encryption.", e);
    } catch (...) {
        GetLog().ErrorWithException("Error while initializing video encryption.", std::runtime_error("unknown error"));
    }
}

bool IsSupportedMediaFile(const std::string& path) {
    try {
        // An FLV that cannot be opened exclusively is not rejected here; it falls through to the
        // library's check.
        if (UpperCaseText(ExtractFileExtNoDot(path)) == "FLV" && CanOpenExclusive(path)) return true;
        return Required(CurrentFunctions().CheckMediaA, "CheckMediaA")(TextArg(path)) == 0;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error while checking media file " + Quoted(path), e);
    } catch (...) {
        GetLog().ErrorWithException("Error while checking media file " + Quoted(path), std::runtime_error("unknown error"));
    }
    return false;
}

bool EncryptVideo(const std::string& source, const std::string& target, const std::string& key,
                  const std::string& oemText, const std::string& codecName, const std::string& codecLink) {
    try {
        const TMediaCryptFunctions f = CurrentFunctions();
        // The options come first because the encrypt call has no parameters for them. Their return
        // values are ignored, so only a missing function stops the work here.
        Required(f.SetMediaOemTextA, "SetMediaOemTextA")(TextArg(oemText));
        Required(f.SetMediaAllowRestore, "SetMediaAllowRestore")(0);
        Required(f.SetMediaCodecNameA, "SetMediaCodecNameA")(TextArg(codecName));
        Required(f.SetMediaCodecLinkA, "SetMediaCodecLinkA")(TextArg(codecLink));
        const int r =
            Required(f.EncryptMediaFileA, "EncryptMediaFileA")(TextArg(source), TextArg(target), TextArg(key), 1, 0);
        if (r == 0) {
            GetLog().Debug("done with encryption of file " + Quoted(source));
            return true;
        }
        GetLog().Error("encryption of file " + Quoted(source) + " failed with error code" + std::to_string(r));
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Exception while encryption video " + Quoted(source), e);
    } catch (...) {
        GetLog().ErrorWithException("Exception while encryption video " + Quoted(source),
                                    std::runtime_error("unknown error"));
    }
    return false;
}

std::string VideoOemText(const std::string& storedName, const std::string& dataFile) {
    return RepeatText("..\\", PathDepth(storedName)) + ExtractFileName(dataFile);
}

bool EncryptedVideoPath(const std::string& workFolder, const std::string& storedName, std::string& target) {
    std::string relative;
    if (!StoredNameToPath(storedName, relative)) return false;
    // The suffix follows the full name, so "intro.mp4" and "intro.avi" keep separate copies.
    // Joining with an absolute path would discard workFolder, hence the conversion check
    // beforehand.
    target = (std::filesystem::path(workFolder) / (relative + ".moskvideo")).native();
    return true;
}

