#include "shared/core/TextTableSource.h"

#include "platform/text/ZyUtf8.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool IsName(const std::string& text) {
    if (text.empty() || !IsUpperLetter(text[0])) return false;
    for (char c : text)
        if (!IsUpperLetter(c) && !IsLowerLetter(c) && !IsDigit(c)) return false;
    return true;
}

std::string Where(const std::string& fileName, int line) { return fileName + ":" + std::to_string(line) + ": "; }

}  // namespace

TTextSourceResult ParseTextTableSource(const std::string& content, const std::string& fileName) {
    TTextSourceResult result;
    std::set<std::pair<int, std::string>> seen;
    std::set<int> namedIds;
    std::set<std::string> usedNames;
    // Index of the entry a continuation line extends; -1 when the last line was no entry.
    long current = -1;

    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        auto error = [&](const std::string& what) { result.errors.push_back(Where(fileName, lineNo) + what); };

        if (!IsValidUtf8(line)) {
            error("text is not valid UTF-8");
            current = -1;
            continue;
        }

        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;

        if (i == line.size()) {   // empty line ends nothing: texts never span empty source lines
            current = -1;
            continue;
        }
        if (line[i] == '#' && i == 0) {
            continue;   // a comment between continuation lines keeps the entry open
        }
        if (line[i] == '|') {
            if (i == 0) {
                error("a continuation line must start with blanks before \"|\"");
                continue;
            }
            if (current < 0) {
                error("continuation line without an entry before it");
                continue;
            }
            std::size_t start = i + 1;
            if (start < line.size() && line[start] == ' ') ++start;
            result.entries[static_cast<std::size_t>(current)].text += '\n';
            result.entries[static_cast<std::size_t>(current)].text += line.substr(start);
            continue;
        }
        if (i != 0) {
            error("an entry must start at the beginning of the line");
            current = -1;
            continue;
        }

        // <id>
        std::size_t j = 0;
        while (j < line.size() && IsDigit(line[j])) ++j;
        if (j == 0 || j > 4) {
            error("expected \"<text id> <language> = <text>\"");
            current = -1;
            continue;
        }
        const int id = std::stoi(line.substr(0, j));
        // blanks
        std::size_t k = j;
        while (k < line.size() && IsBlank(line[k])) ++k;
        if (k == j) {
            error("expected a blank after the text id");
            current = -1;
            continue;
        }
        // <id> : <Name>
        if (k < line.size() && line[k] == ':') {
            current = -1;
            std::size_t n = k + 1;
            while (n < line.size() && IsBlank(line[n])) ++n;
            std::size_t e = line.size();
            while (e > n && IsBlank(line[e - 1])) --e;
            const std::string name = line.substr(n, e - n);
            if (!IsName(name)) {
                error("a text name is a capital letter followed by letters and digits");
            } else if (id > kMaxTextId) {
                error("text id " + std::to_string(id) + " is above " + std::to_string(kMaxTextId));
            } else if (!namedIds.insert(id).second) {
                error("text " + std::to_string(id) + " is named twice");
            } else if (!usedNames.insert(name).second) {
                error("the name " + name + " is given twice");
            } else {
                result.names.push_back({id, name, lineNo});
            }
            continue;
        }
        // <language>
        std::size_t l = k;
        while (l < line.size() && IsLowerLetter(line[l])) ++l;
        const std::string language = line.substr(k, l - k);
        if (language.size() < 2 || language.size() > 4) {
            error("language code must be 2 to 4 lower-case letters");
            current = -1;
            continue;
        }
        // blanks "=" [blank] text
        std::size_t m = l;
        while (m < line.size() && IsBlank(line[m])) ++m;
        if (m == line.size() || line[m] != '=') {
            error("expected \"=\" after the language code");
            current = -1;
            continue;
        }
        ++m;
        if (m < line.size() && line[m] == ' ') ++m;
        if (id > kMaxTextId) {
            error("text id " + std::to_string(id) + " is above " + std::to_string(kMaxTextId));
            current = -1;
            continue;
        }
        if (!seen.insert({id, language}).second) {
            error("text " + std::to_string(id) + " in language \"" + language + "\" is given twice");
            current = -1;
            continue;
        }
        TTextSourceEntry entry;
        entry.textId = id;
        entry.language = language;
        entry.text = line.substr(m);
        entry.line = lineNo;
        result.entries.push_back(std::move(entry));
        current = static_cast<long>(result.entries.size()) - 1;
    }
    for (const TTextSourceName& named : result.names) {
        if (seen.count({named.textId, "en"}) == 0)
            result.errors.push_back(Where(fileName, named.line) + "text " + std::to_string(named.textId) + " (" +
                                    named.name + ") has no English text");
    }
    return result;
}

std::string CppStringLiteral(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // '?' is escaped so that no trigraph can form; every other non-printable byte is octal.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out += '"';
    return out;
}

std::string TextIdsToHeader(const std::vector<TTextSourceName>& names, const std::string& namespaceName,
                            const std::string& sourceName) {
    std::vector<const TTextSourceName*> byId;
    for (const auto& n : names) byId.push_back(&n);
    std::stable_sort(byId.begin(), byId.end(),
                     [](const TTextSourceName* a, const TTextSourceName* b) { return a->textId < b->textId; });
    std::ostringstream out;
    out << "// Generated from " << sourceName << " by the text-table compiler. Do not edit.\n";
    out << "#pragma once\n\n";
    out << "// The texts of " << sourceName << " that the code asks for, by name.\n";
    out << "namespace " << namespaceName << " {\n\n";
    for (const TTextSourceName* n : byId) out << "inline constexpr int " << n->name << " = " << n->textId << ";\n";
    out << "\n}  // namespace " << namespaceName << "\n";
    return out.str();
}

std::string TextTableToCpp(const std::vector<TTextSourceEntry>& entries, const std::string& functionName,
                           const std::string& sourceName) {
    std::ostringstream out;
    out << "// Generated from " << sourceName << " by the text-table compiler. Do not edit.\n";
    out << "#include \"shared/core/TextTable.h\"\n\n";
    out << "namespace {\n\n";
    out << "const TTextTableEntry kEntries[] = {\n";
    for (const auto& e : entries) {
        out << "    {" << CppStringLiteral(e.language) << ", " << e.textId << ", " << CppStringLiteral(e.text)
            << "},\n";
    }
    if (entries.empty()) out << "    {\"en\", -1, \"\"},\n";   // no zero-length array
    out << "};\n\n";
    out << "}  // namespace\n\n";
    out << "const TTextTable& " << functionName << "() {\n";
    out << "    static const TTextTable table(kEntries, " << (entries.empty() ? 0 : entries.size()) << ");\n";
    out << "    return table;\n";
    out << "}\n";
    return out.str();
}
