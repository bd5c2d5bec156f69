/*
 * Builds date-time text from a user-given pattern. FormatDateTime splits the value once into
 * TParts, then AppendFormat walks the pattern token by token and calls itself for tokens that
 * stand for another format. Settings come from the caller or from one process-wide copy behind a
 * mutex, filled from the LC_TIME locale on first use unless SetFormatSettings came first. For
 * that, ConvertCFormat rewrites the C library's patterns into the tokens AppendFormat reads; a
 * pattern it cannot convert leaves the default in place.
 */
#include "shared/core/ZyFormatDateTime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <langinfo.h>
#include <locale.h>

namespace {

std::mutex gSettingsMutex;
std::optional<TFormatSettings> gSettings;

// toupper is undefined for negative values other than EOF, so bytes above 127 must pass as
// unsigned char.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(const std::string& s, std::size_t pos, const char* what) {
    const std::size_t n = std::strlen(what);
    if (pos + n > s.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Upper(s[pos + i]) != Upper(what[i])) return false;
    return true;
}

void AppendNumber(std::string& out, int value, int digits) {
    std::string t = std::to_string(value);
    if (static_cast<int>(t.size()) < digits) t.insert(0, static_cast<std::size_t>(digits) - t.size(), '0');
    out += t;
}

struct TParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 0;  // 0 = Sunday
};

// Whether an am/pm token follows before the next hour token (outside quotes); decides the
// 12-hour clock of an h token, as the class library scans for it.
bool Uses12HourClock(const std::string& f, std::size_t pos) {
    bool inQuotes = false;
    char quote = 0;
    for (std::size_t p = pos; p < f.size(); ++p) {
        const char c = f[p];
        if (inQuotes) {
            if (c == quote) inQuotes = false;
            continue;
        }
        if (c == '"' || c == '\'') {
            inQuotes = true;
            quote = c;
        } else if (c == 'a' || c == 'A') {
            // The first a outside quotes settles the answer even when it starts no am/pm token, so
            // "h aaa ampm" stays on the 24-hour clock.
            return StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") ||
                   StartsWithNoCase(f, p, "AMPM");
        } else if (c == 'h' || c == 'H') {
            return false;
        }
    }
    return false;
}

void AppendFormat(std::string& out, const std::string& f, const TParts& t, const TFormatSettings& fs,
                  int level) {
    // Without this limit a ShortDateFormat containing c or ddddd would expand itself without end.
    if (level >= 2) return;  // the class library stops expanding nested formats here
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < f.size()) {
        const char starter = f[i];
        char token = Upper(starter);
        if (token >= 'A' && token <= 'Z') {
            // The changed token is remembered as N, so in "hh:mm mm" the first mm is minutes and
            // the second the month. Separators and quoted text between h and m do not break the
            // link, but another letter does.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        // Length of the run of the very same character.
        std::size_t count = 1;
        // Only the same case continues a run, so "dD" is two one-letter tokens. The lambda moves i
        // past the run; branches that do not call it must advance i themselves or the loop would
        // not end.
        auto takeRun = [&]() {
            count = 1;
            while (i + count < f.size() && f[i + count] == starter) ++count;
            i += count;
        };
        switch (token) {
        case 'Y':
            takeRun();
            if (count <= 2)
                AppendNumber(out, t.year % 100, 2);
            else
                AppendNumber(out, t.year, 4);
            break;
        case 'M':
            takeRun();
            if (count <= 2)
                AppendNumber(out, t.month, static_cast<int>(count));
            else if (count == 3)
                out += fs.ShortMonthNames[static_cast<std::size_t>(t.month - 1)];
            else
                out += fs.LongMonthNames[static_cast<std::size_t>(t.month - 1)];
            break;
        case 'D':
            takeRun();
            switch (count) {
            case 1:
            case 2: AppendNumber(out, t.day, static_cast<int>(count)); break;
            case 3: out += fs.ShortDayNames[static_cast<std::size_t>(t.dayOfWeek)]; break;
            case 4: out += fs.LongDayNames[static_cast<std::size_t>(t.dayOfWeek)]; break;
            case 5: AppendFormat(out, fs.ShortDateFormat, t, fs, level + 1); break;
            default: AppendFormat(out, fs.LongDateFormat, t, fs, level + 1); break;
            }
            break;
        case 'H': {
            takeRun();
            // i already stands behind the run; starting on the h itself would end the scan with
            // false at once.
            const bool use12 = Uses12HourClock(f, i);
            int h = t.hour;
            if (use12) {
                if (h == 0)
                    h = 12;
                else if (h > 12)
                    h -= 12;
            }
            AppendNumber(out, h, count > 2 ? 2 : static_cast<int>(count));
            break;
        }
        case 'N':
            takeRun();
            AppendNumber(out, t.minute, count > 2 ? 2 : static_cast<int>(count));
            break;
        case 'S':
            takeRun();
            AppendNumber(out, t.second, count > 2 ? 2 : static_cast<int>(count));
            break;
        case 'Z':
            takeRun();
            AppendNumber(out, t.msec, count <= 1 ? 0 : 3);
            break;
        case 'T':
            takeRun();
            AppendFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs, level + 1);
            break;
        case 'C':
            takeRun();
            AppendFormat(out, fs.ShortDateFormat, t, fs, level + 1);
            // Milliseconds do not count here: half a second past midnight still prints the date
            // alone.
            if (t.hour != 0 || t.minute != 0 || t.second != 0) {
                out += ' ';
                AppendFormat(out, fs.LongTimeFormat, t, fs, level + 1);
            }
            break;
        case 'A':
            // AAAA must be tried before its prefix AAA. For am/pm and a/p the letters are copied
            // from the pattern itself, which keeps their case: at 15:00 "AM/PM" yields the two
            // characters at offset 3, PM.
            if (StartsWithNoCase(f, i, "AM/PM")) {
                out += f.substr(i + (t.hour >= 12 ? 3 : 0), 2);
                i += 5;
            } else if (StartsWithNoCase(f, i, "A/P")) {
                out += f[i + (t.hour >= 12 ? 2 : 0)];
                i += 3;
            } else if (StartsWithNoCase(f, i, "AMPM")) {
                out += t.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else if (StartsWithNoCase(f, i, "AAAA")) {
                out += fs.LongDayNames[static_cast<std::size_t>(t.dayOfWeek)];
                i += 4;
            } else if (StartsWithNoCase(f, i, "AAA")) {
                out += fs.ShortDayNames[static_cast<std::size_t>(t.dayOfWeek)];
                i += 3;
            } else {
                out += starter;
                ++i;
            }
            break;
        case '/':
            if (fs.DateSeparator != '\0') out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            if (fs.TimeSeparator != '\0') out += fs.TimeSeparator;
            ++i;
            break;
        case '"':
        case '\'': {
            // Only the same quote character closes the text, so the other kind can stand inside
            // it. Without a closing quote the rest of the pattern is literal.
            const std::size_t end = f.find(starter, i + 1);
            if (end == std::string::npos) {
                out += f.substr(i + 1);
                i = f.size();
            } else {
                out += f.substr(i + 1, end - i - 1);
                i = end + 1;
            }
            break;
        }
        default:
            out += starter;
            ++i;
            break;
        }
    }
}

TParts Split(TDateTime dt) {
    TParts t;
    DecodeDateTime(dt, t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec);
    // ISO Sunday is 7 and wraps to 0, the index of Sunday in the day-name arrays.
    t.dayOfWeek = DayOfTheWeekIso(dt) % 7;
    if (t.month < 1 || t.month > 12) t.month = 1;  // outside the calendar's range: keep indexes valid
    return t;
}

// Turns a C library time format ("%d.%m.%Y") into the class library's form ("dd/mm/yyyy" with '.'
// as the separator). Returns false for a conversion it does not know.
bool ConvertCFormat(const std::string& c, char separator, std::string& out) {
    // Clearing first lets the caller reuse one string for two formats. After a false return out
    // may hold a partial pattern, so it must not be used.
    out.clear();
    for (std::size_t i = 0; i < c.size(); ++i) {
        char ch = c[i];
        if (ch != '%') {
            // A literal letter goes into quotes so that AppendFormat copies it and does not read
            // it as a token: "%Hh" becomes hh"h".
            if (separator != '\0' && ch == separator)
                out += (separator == ':' ? ':' : '/');
            else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '/' || ch == ':' || ch == '"' ||
                     ch == '\'')
                out += std::string("\"") + ch + "\"";
            else
                out += ch;
            continue;
        }
        if (++i >= c.size()) return false;
        ch = c[i];
        if (ch == 'E' || ch == 'O') {  // alternative-representation modifiers
            if (++i >= c.size()) return false;
            ch = c[i];
        }
        switch (ch) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "mm"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'b':
        case 'h': out += "mmm"; break;
        case 'B': out += "mmmm"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'H': out += "hh"; break;
        // By itself this is a 24-hour field; the ampm that a later %p adds makes Uses12HourClock
        // switch it to 12 hours.
        case 'I': out += "hh"; break;
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': out += "ampm"; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'R': out += "hh:nn"; break;
        case 'r': out += "hh:nn:ss ampm"; break;
        case 'D': out += "mm/dd/yy"; break;
        case 'F': out += "yyyy/mm/dd"; break;
        case 'n':
        case 't': out += ' '; break;
        case '%': out += '%'; break;
        // One unknown conversion rejects the whole format, so the caller keeps its default instead
        // of a text with a field missing.
        default: return false;
        }
    }
    return !out.empty();
}

// The first character of a C format that separates its fields.
char SeparatorOf(const std::string& c, char fallback) {
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == '%') {
            // Skips the conversion letter. In "%Ey" that is the E, and the y left over is
            // alphanumeric, so it is not taken for a separator.
            ++i;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c[i])) && c[i] != ' ') return c[i];
    }
    return fallback;
}

std::string LocaleName() {
    // This is the POSIX order of precedence; a variable set to an empty string counts as unset.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return {};
}

}  // namespace

TFormatSettings LocaleFormatSettings() {
    TFormatSettings fs;
    const std::string name = LocaleName();
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return fs;
    // This makes a separate locale object and returns null when the named locale is not installed;
    // the defaults then stand.
    locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return fs;
    try {
        const std::string dfmt = nl_langinfo_l(D_FMT, loc);
        const std::string tfmt = nl_langinfo_l(T_FMT, loc);
        const char dsep = SeparatorOf(dfmt, '-');
        std::string converted;
        // Pattern and separator change together or not at all, so the default date pattern never
        // meets a separator meant for another.
        if (ConvertCFormat(dfmt, dsep, converted)) {
            fs.ShortDateFormat = converted;
            fs.DateSeparator = dsep;
        }
        const char tsep = SeparatorOf(tfmt, ':');
        if (ConvertCFormat(tfmt, tsep, converted)) {
            fs.LongTimeFormat = converted;
            fs.TimeSeparator = tsep;
        }
        const std::string am = nl_langinfo_l(AM_STR, loc);
        const std::string pm = nl_langinfo_l(PM_STR, loc);
        if (!am.empty()) fs.TimeAMString = am;
        if (!pm.empty()) fs.TimePMString = pm;
        const std::string codeset = nl_langinfo_l(CODESET, loc);
        // Names in another character set would mix foreign bytes into the text, so the English
        // defaults stay for those locales.
        if (codeset == "UTF-8") {
            static const nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
            static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                            MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
            static const nl_item abday[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
            static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
            for (std::size_t i = 0; i < 12; ++i) {
                fs.ShortMonthNames[i] = nl_langinfo_l(abmon[i], loc);
                fs.LongMonthNames[i] = nl_langinfo_l(mon[i], loc);
            }
            for (std::size_t i = 0; i < 7; ++i) {
                fs.ShortDayNames[i] = nl_langinfo_l(abday[i], loc);
                fs.LongDayNames[i] = nl_langinfo_l(day[i], loc);
            }
        }
    } catch (...) {
        // Copying the strings can throw. The locale object must still be freed, and fresh defaults
        // are returned because fs may be half filled.
        freelocale(loc);
        return TFormatSettings{};
    }
    freelocale(loc);
    return fs;
}

TFormatSettings GetFormatSettings() {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    // Loading under the lock means that threads arriving together at first use read the locale
    // once. The caller gets a copy, so a later SetFormatSettings does not disturb a format in
    // progress.
    if (!gSettings) gSettings = LocaleFormatSettings();
    return *gSettings;
}

void SetFormatSettings(const TFormatSettings& settings) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettings = settings;
}

std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& settings) {
    std::string out;
    // With the default settings, 45292.5 and an empty format give "2024-01-01 12:00:00": c at
    // level 0 expands ShortDateFormat and LongTimeFormat at level 1.
    AppendFormat(out, format.empty() ? std::string("c") : format, Split(dt), settings, 0);
    return out;
}

std::string FormatDateTime(const std::string& format, TDateTime dt) {
    return FormatDateTime(format, dt, GetFormatSettings());
}

std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }
