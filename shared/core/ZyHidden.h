#pragma once
// Hidden strings and the file-probe and picture-size helpers shared by generator and reader.
//
// Hidden strings: the program's built-in values (the project-database password, the log's
// special-debug key, the maker's web addresses) exist in the program only in enciphered form.
// Three layers:
//   decoder key text  - kept in the base-62 text form (it is the root: the program must be able
//                       to read it, so this form only keeps it out of plain sight);
//   inner key         - EncryptText3DES(inner key, decoder key text);
//   hidden string     - EncryptTextBlowfish(plain value, inner key).
// All values are build settings (CMake cache variables, see cmake/HiddenStrings.cmake):
//   CORVANTIS_HIDDEN_DECODER_KEY, CORVANTIS_HIDDEN_INNER_KEY, CORVANTIS_DB_PASSWORD,
//   CORVANTIS_SPECIAL_DEBUG_KEY, CORVANTIS_HELP_BASE_URL, CORVANTIS_HELP_FOLDER_URL,
//   CORVANTIS_PRODUCT_URL, CORVANTIS_UPDATE_INFO_URL, CORVANTIS_KNOWLEDGE_BASE_URL.
// A build-time tool enciphers them into a generated header; nothing secret is a literal in the
// code. Decoding happens afresh at every call; nothing is cached.
//
// A failed decode is logged ("Error dec d" for the inner key, "Error dec b" for the value) and
// gives an empty text. Every caller that needs a password or key treats empty as failure.

#include <array>
#include <string>

enum class THiddenStringId : int {
    DatabasePassword = 0,   // CORVANTIS_DB_PASSWORD: password of every project and data file
    SpecialDebugKey,        // CORVANTIS_SPECIAL_DEBUG_KEY: key of the log's special-debug level
    HelpServerAddress,      // CORVANTIS_HELP_BASE_URL: help server base address, no "/" at the end
    HelpBaseAddress,        // CORVANTIS_HELP_FOLDER_URL: the generator's online-help folder, ends in "/"
    ProductWebAddress,      // CORVANTIS_PRODUCT_URL: the product's home page
    UpdateInfoAddress,      // CORVANTIS_UPDATE_INFO_URL: update-information page
    KnowledgeBaseAddress,   // CORVANTIS_KNOWLEDGE_BASE_URL: knowledge-base page
};
constexpr int kHiddenStringCount = 7;

// The stored forms the decoder works on.
struct THiddenStringTable {
    std::string DecoderKeyForm;  // BytesToText64(decoder key text)
    std::string InnerKeyForm;    // EncryptText3DES(inner key, decoder key text)
    std::array<std::string, kHiddenStringCount> Hidden;  // EncryptTextBlowfish(value, inner key)
};

// Enciphers plain settings into a table (used by the build-time tool and by tests).
THiddenStringTable MakeHiddenStringTable(const std::string& decoderKey, const std::string& innerKey,
                                         const std::array<std::string, kHiddenStringCount>& values);

// The table generated from the build settings (defined by the build, not by this unit).
const THiddenStringTable& BuiltInHiddenStringTable();

// Test seam: the table the decoder uses from now on (not owned; it must outlive its use);
// nullptr returns to the built-in table. Returns the table that was active before.
const THiddenStringTable* SetHiddenStringTable(const THiddenStringTable* table);

// DecryptText3DES(stored inner key, decoder key text); empty on failure.
std::string GetHiddenStringKey();
// DecryptTextBlowfish(hidden, GetHiddenStringKey()); empty on failure.
std::string DecodeHiddenString(const std::string& hidden);
// The plain value of a built-in hidden string; empty on failure (or for an empty setting).
std::string GetHiddenString(THiddenStringId id);

std::string GetDatabasePassword();
std::string GetSpecialDebugKey();
std::string GetHelpServerAddress();
std::string GetHelpBaseAddress();
std::string GetProductWebAddress();
std::string GetUpdateInfoAddress();
std::string GetKnowledgeBaseAddress();

// Whether a file can be written at fileName. Never truncates, replaces or deletes an existing
// file: a uniquely named probe file is created exclusively in the same folder, written, closed
// and removed; an existing target must open for writing without truncation, a missing one is
// created exclusively and removed again. False on any failure; nothing is left behind.
bool CanWriteFile(const std::string& fileName);

// The picture-fit rule for a picture box: a picture larger than the box is scaled down with its
// aspect ratio kept and shown stretched; a smaller one (or none) gets the whole box unstretched.
struct TImageFit {
    int Width = 0;
    int Height = 0;
    bool Stretch = false;
};
// pictureWidth or pictureHeight <= 0 counts as no picture. Sizes are rounded half to even.
TImageFit ComputeImageFit(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);
