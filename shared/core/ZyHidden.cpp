#include "shared/core/ZyHidden.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shared/core/ZyRandom.h"
#include "shared/core/Zyencrypt.h"
#include "shared/core/ZyfileScramble.h"

namespace {

std::atomic<const THiddenStringTable*> gTable{nullptr};

const THiddenStringTable& ActiveTable() {
    const THiddenStringTable* table = gTable.load();
    return table ? *table : BuiltInHiddenStringTable();
}

}  // namespace

THiddenStringTable MakeHiddenStringTable(const std::string& decoderKey, const std::string& innerKey,
                                         const std::array<std::string, kHiddenStringCount>& values) {
    THiddenStringTable table;
    table.DecoderKeyForm = BytesToText64(decoderKey);
    table.InnerKeyForm = EncryptText3DES(innerKey, decoderKey);
    for (int i = 0; i < kHiddenStringCount; ++i) {
        table.Hidden[static_cast<std::size_t>(i)] = EncryptTextBlowfish(values[static_cast<std::size_t>(i)], innerKey);
    }
    return table;
}

const THiddenStringTable* SetHiddenStringTable(const THiddenStringTable* table) { return gTable.exchange(table); }

std::string GetHiddenStringKey() {
    const THiddenStringTable& table = ActiveTable();
    return DecryptText3DES(table.InnerKeyForm, TextToBytes64(table.DecoderKeyForm));
}

std::string DecodeHiddenString(const std::string& hidden) { return DecryptTextBlowfish(hidden, GetHiddenStringKey()); }

std::string GetHiddenString(THiddenStringId id) {
    const auto index = static_cast<std::size_t>(id);
    const THiddenStringTable& table = ActiveTable();
    if (index >= table.Hidden.size()) return std::string();
    return DecodeHiddenString(table.Hidden[index]);
}

std::string GetDatabasePassword() { return GetHiddenString(THiddenStringId::DatabasePassword); }
std::string GetSpecialDebugKey() { return GetHiddenString(THiddenStringId::SpecialDebugKey); }
std::string GetHelpServerAddress() { return GetHiddenString(THiddenStringId::HelpServerAddress); }
std::string GetHelpBaseAddress() { return GetHiddenString(THiddenStringId::HelpBaseAddress); }
std::string GetProductWebAddress() { return GetHiddenString(THiddenStringId::ProductWebAddress); }
std::string GetUpdateInfoAddress() { return GetHiddenString(THiddenStringId::UpdateInfoAddress); }
std::string GetKnowledgeBaseAddress() { return GetHiddenString(THiddenStringId::KnowledgeBaseAddress); }

// --- CanWriteFile ----------------------------------------------------------------------------

namespace {

// Creates the file exclusively, writes one character and closes it. False when any step fails;
// created is true when the file now exists because of this call.
bool WriteFreshFile(const std::filesystem::path& path, bool& created) {
    created = false;
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) return false;
    created = true;
    const bool written = std::fputc('x', file) != EOF && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Creates, writes, closes and removes a fresh file at path. False when any step fails; a file
// that was created is removed in every case.
bool ProbeFreshFile(const std::filesystem::path& path) {
    bool created = false;
    const bool written = WriteFreshFile(path, created);
    if (!created) return false;
    std::error_code ec;
    const bool removed = std::filesystem::remove(path, ec) && !ec;
    return written && removed;
}

std::string ProbeName() {
    static const char kHex[] = "0123456789abcdef";
    std::string name = ".corvantis-probe-";
    for (int i = 0; i < 12; ++i) name += kHex[RandomBelow(16)];
    return name;
}

}  // namespace

bool CanWriteFile(const std::string& fileName) {
    try {
        if (fileName.empty()) return false;
        const std::filesystem::path target(fileName);
        std::filesystem::path folder = target.parent_path();
        if (folder.empty()) folder = ".";

        // The folder must take a new file: probe with a name nobody else uses.
        bool probed = false;
        for (int attempt = 0; attempt < 8 && !probed; ++attempt) {
            const std::filesystem::path probe = folder / ProbeName();
            std::error_code ec;
            if (std::filesystem::exists(std::filesystem::symlink_status(probe, ec))) continue;
            if (!ProbeFreshFile(probe)) return false;
            probed = true;
        }
        if (!probed) return false;

        std::error_code ec;
        const auto status = std::filesystem::symlink_status(target, ec);
        if (std::filesystem::exists(status)) {
            // Opening for update neither truncates nor creates.
            if (std::filesystem::is_directory(std::filesystem::status(target, ec))) return false;
            std::FILE* file = std::fopen(target.c_str(), "r+b");
            if (!file) return false;
            return std::fclose(file) == 0;
        }
        // The name itself must be creatable; what this call creates, it removes again.
        return ProbeFreshFile(target);
    } catch (...) {
        return false;
    }
}

// --- Picture fit -----------------------------------------------------------------------------

TImageFit ComputeImageFit(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    TImageFit fit{boxWidth, boxHeight, false};
    if (pictureWidth <= 0 || pictureHeight <= 0) return fit;
    const double f = std::min(static_cast<double>(boxWidth) / pictureWidth,
                              static_cast<double>(boxHeight) / pictureHeight);
    if (f < 1.0) {
        // nearbyint rounds halves to even in the default rounding mode, as the original did.
        fit.Width = static_cast<int>(std::nearbyint(pictureWidth * f));
        fit.Height = static_cast<int>(std::nearbyint(pictureHeight * f));
        fit.Stretch = true;
    }
    return fit;
}
