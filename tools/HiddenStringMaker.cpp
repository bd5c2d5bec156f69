// Build-time tool: enciphers the build settings of the hidden strings into the generated header
// that the programs carry (cmake/HiddenStrings.cmake). The header holds only enciphered forms.
//
// Usage: HiddenStringMaker <settings file> <output header>
// The settings file has one "NAME=value" line per setting. Messages never repeat a value.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "shared/core/ZyHidden.h"

// The tool is built before the table it makes. ZyHidden's reference to the built-in table is met
// here by an empty one; the tool installs the table it made before it decodes anything.
const THiddenStringTable& BuiltInHiddenStringTable() {
    static const THiddenStringTable empty;
    return empty;
}

namespace {

constexpr const char* kDecoderKeySetting = "CORVANTIS_HIDDEN_DECODER_KEY";
constexpr const char* kInnerKeySetting = "CORVANTIS_HIDDEN_INNER_KEY";

struct HiddenSetting {
    THiddenStringId id;
    const char* setting;
    const char* label;
    bool required;       // an empty value is refused
    bool lettersDigits;  // only letters and digits allowed
};

// In THiddenStringId order.
constexpr HiddenSetting kHiddenSettings[kHiddenStringCount] = {
    {THiddenStringId::DatabasePassword, "CORVANTIS_DB_PASSWORD", "DatabasePassword", true, false},
    {THiddenStringId::SpecialDebugKey, "CORVANTIS_SPECIAL_DEBUG_KEY", "SpecialDebugKey", false, true},
    {THiddenStringId::HelpServerAddress, "CORVANTIS_HELP_BASE_URL", "HelpServerAddress", false, false},
    {THiddenStringId::HelpBaseAddress, "CORVANTIS_HELP_FOLDER_URL", "HelpBaseAddress", false, false},
    {THiddenStringId::ProductWebAddress, "CORVANTIS_PRODUCT_URL", "ProductWebAddress", false, false},
    {THiddenStringId::UpdateInfoAddress, "CORVANTIS_UPDATE_INFO_URL", "UpdateInfoAddress", false, false},
    {THiddenStringId::KnowledgeBaseAddress, "CORVANTIS_KNOWLEDGE_BASE_URL", "KnowledgeBaseAddress", false, false},
};

bool LettersAndDigits(const std::string& s) {
    for (unsigned char c : s) {
        if (!std::isalnum(c)) return false;
    }
    return true;
}

bool Fail(const std::string& message) {
    std::cerr << "HiddenStringMaker: " << message << "\n";
    return false;
}

bool ReadSettings(const std::string& file, std::map<std::string, std::string>& settings) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("cannot read " + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) return Fail("malformed line in " + file);
        settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

bool Check(const std::map<std::string, std::string>& settings, const char* name, bool required,
           bool lettersDigits, std::string& value) {
    const auto it = settings.find(name);
    if (it == settings.end()) return Fail(std::string(name) + " is missing");
    value = it->second;
    if (required && value.empty()) return Fail(std::string(name) + " must not be empty");
    if (lettersDigits && !LettersAndDigits(value)) return Fail(std::string(name) + " must hold letters and digits only");
    return true;
}

std::string Header(const THiddenStringTable& table) {
    std::ostringstream out;
    out << "// Generated at build time by HiddenStringMaker from the build settings of\n"
           "// cmake/HiddenStrings.cmake. Enciphered forms only (see ZyHidden.h). Do not edit.\n"
           "#pragma once\n\n"
           "namespace corvantis_hidden {\n\n"
        << "inline constexpr char kDecoderKeyForm[] = \"" << table.DecoderKeyForm << "\";\n"
        << "inline constexpr char kInnerKeyForm[] = \"" << table.InnerKeyForm << "\";\n\n"
        << "// In THiddenStringId order.\n"
        << "inline constexpr const char* kHiddenForms[] = {\n";
    for (const HiddenSetting& s : kHiddenSettings) {
        out << "    // " << s.label << " (" << s.setting << ")\n"
            << "    \"" << table.Hidden[static_cast<std::size_t>(s.id)] << "\",\n";
    }
    out << "};\n\n}  // namespace corvantis_hidden\n";
    return out.str();
}

bool Run(const std::string& settingsFile, const std::string& outputFile) {
    std::map<std::string, std::string> settings;
    if (!ReadSettings(settingsFile, settings)) return false;

    std::string decoderKey;
    std::string innerKey;
    if (!Check(settings, kDecoderKeySetting, true, true, decoderKey)) return false;
    if (!Check(settings, kInnerKeySetting, true, false, innerKey)) return false;
    std::array<std::string, kHiddenStringCount> values;
    for (const HiddenSetting& s : kHiddenSettings) {
        if (!Check(settings, s.setting, s.required, s.lettersDigits, values[static_cast<std::size_t>(s.id)])) {
            return false;
        }
    }

    const THiddenStringTable table = MakeHiddenStringTable(decoderKey, innerKey, values);

    // The stored forms must decode with the program's own decoder.
    SetHiddenStringTable(&table);
    bool same = GetHiddenStringKey() == innerKey;
    for (const HiddenSetting& s : kHiddenSettings) same = same && GetHiddenString(s.id) == values[static_cast<std::size_t>(s.id)];
    SetHiddenStringTable(nullptr);
    if (!same) return Fail("the enciphered forms do not decode to the settings");

    const std::string text = Header(table);
    const std::string temporary = outputFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return Fail("cannot write " + temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, outputFile, ec);
    if (ec) return Fail("cannot write " + outputFile);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: HiddenStringMaker <settings file> <output header>\n";
        return 2;
    }
    try {
        return Run(argv[1], argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "HiddenStringMaker: " << e.what() << "\n";
        return 1;
    }
}
