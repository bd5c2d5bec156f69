#pragma once
// Text, number and date helpers of the unit Zyfile. Stateless routines with fixed rules at their
// edges: stored settings and log file names depend on them.
//
// Texts are UTF-8 std::string; positions count from 1 and, like counts and lengths, are bytes.
// Rules that only make sense for one-byte characters (padding, left/right parts, character sums)
// work byte-wise. Number texts never depend on the process locale.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "shared/core/ZyDateTime.h"
#include "platform/text/ZyTextCase.h"
#include "platform/ZyTypes.h"

// ---------------------------------------------------------------------------------------------
// Error reports of the digit routines.
// NrOf, CharOf and IntToBase36 report bad input through GetLog().ReportError(showWish, kind,
// message, errorId, nullptr). Tests may divert the reports; an empty function restores the log.
using TZyErrorReportFn =
    std::function<void(bool showWish, int kind, const std::string& message, const std::string& errorId)>;
void SetZyfileErrorReport(TZyErrorReportFn fn);
// The one route of these reports (also for other Zyfile routines with documented error ids).
void ZyfileReportError(bool showWish, int kind, const std::string& message, const std::string& errorId);

// ---------------------------------------------------------------------------------------------
// Numbers and digits

// Decimal text, "0" put in front until it is `width` long (also in front of a minus sign:
// ZeroPad(-5, 3) = "0-5"); a longer text is never cut.
std::string ZeroPad(long long number, int width);
// Base-36 digit value of a one-character text ("0".."9" = 0..9, "a".."z"/"A".."Z" = 10..35);
// -1 with an error report (#zyfile004 / #zyfile005) otherwise.
int NrOf(const std::string& text);
// Digit character of 0..35 ("0".."9", "a".."z"); empty with an error report (#zyfile006) otherwise.
std::string CharOf(int digit);
// base multiplied exponent times (1 for exponent <= 0), wrapping 32-bit arithmetic.
int IntegerPower(int base, int exponent);
// `count` lower-case base-36 digits of value; a place whose digit falls outside 0..35 is reported
// (#zyfile008) and left out.
std::string IntToBase36(int value, int count);
// Sum of position (from 1) times byte value.
int WeightedCharSum(const std::string& text);
// True when the text is a 32-bit integer in the class library's form: optional leading blanks,
// optional sign, decimal digits, or hex digits after "$" or "0x".
bool IsIntegerText(const std::string& text);
// The same conversion with its value; false (value untouched) for a text that is no integer.
bool TryTextToInt(const std::string& text, int& value);
// The conversion with a default for texts that are no integer.
int TextToIntDef(const std::string& text, int defaultValue);
// Float with "." as decimal separator whatever the locale; surrounding blanks are allowed, a ","
// is never a decimal separator. Throws EConvertError for a text that is no number.
double StrToFloatDot(const std::string& text);
// The same without throwing: false (value untouched) for a text that is no number.
bool TryStrToFloatDot(const std::string& text, double& value);
// General float text with "." (at most 15 significant digits, trailing zeros dropped, exponent
// form "1E20" / "1.5E-5" outside the fixed range): 0.5 -> "0.5", 100 -> "100".
std::string FloatToStrDot(double value);
// "true" or "false".
std::string BoolToTrueFalse(bool value);
// After lower-casing and trimming: "ja", "j", "yes", "y", "true", "on", "1", "-1".
bool TextIsTrue(const std::string& text);
// After lower-casing and trimming: "nein", "n", "no", "false", "off", "0".
bool TextIsFalse(const std::string& text);
bool IsBooleanText(const std::string& text);
// "a.b.c" -> a*65536 + b*256 + c (missing parts 0, further parts ignored, no limit per part);
// split at "." and blanks; 0 when a part is no integer.
int VersionTextToNumber(const std::string& text);
// All three convert to non-zero numbers and minimum <= version <= maximum.
bool IsVersionInRange(const std::string& version, const std::string& minimum, const std::string& maximum);
// Length drawn from least .. limit-1 (equal bounds: exactly that length; swapped bounds are
// swapped back), characters from codes 33..125; drawn from the cryptographic random source.
std::string RandomPrintableText(int least, int limit);

// ---------------------------------------------------------------------------------------------
// Texts

// Every occurrence, left to right, case-sensitive; the search goes on after each inserted
// replacement. An empty search text returns the text unchanged.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
std::u16string ReplaceAllW(const std::u16string& text, const std::u16string& search,
                           const std::u16string& replacement);
std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement);
// Clears the list, adds the piece before each separator and a non-empty rest. An empty
// separator gives the whole (non-empty) text as one line. Always true.
bool SplitToList(const std::string& text, const std::string& separator, TStrings& list);
// Every line followed by the separator, the last one too.
std::string JoinList(const std::string& separator, const TStrings& list);
// Pieces at odd places to `first`, at even places to `second` (appends, never clears); false when
// a piece of `second` has no closing separator (the pieces then go to `first`).
bool SplitAlternating(const std::string& text, const std::string& separator, TStrings& first, TStrings& second);
std::string RepeatText(const std::string& text, int count);
std::string TextBeforeOr(const std::string& text, const std::string& separator, const std::string& defaultText);
std::string TextAfterOr(const std::string& text, const std::string& separator, const std::string& defaultText);
std::string TextBefore(const std::string& text, const std::string& separator);
std::string TextAfter(const std::string& text, const std::string& separator);
// First / last `count` bytes (the whole text when shorter; empty for count <= 0).
std::string LeftText(const std::string& text, int count);
std::string RightText(const std::string& text, int count);
// Pads with `ch` to `width` bytes, in front when atLeft; a text that long already is unchanged.
std::string PadText(const std::string& text, char ch, int width, bool atLeft);
// 1-based position of the n-th (overlapping) occurrence; 0 when there are fewer or n < 1.
int PosNth(const std::string& search, const std::string& text, int n);
// The same, occurrences counted from the end.
int PosNthFromEnd(const std::string& search, const std::string& text, int n);
bool IsValidEmail(const std::string& text);
// "&" -> "%26", '"' -> "%22", LF -> "%0A", CR -> "%0D"; nothing else.
std::string UrlEscapeBasic(const std::string& text);
// & " < > ' and the German umlauts and sharp s (as UTF-8) become named entities.
std::string HtmlEscape(const std::string& text);
void AddStringToList(TStrings& list, const std::string& text);
void AssignStrings(TStrings& list, std::initializer_list<std::string> texts);
void AssignStrings(TStrings& list, const TStrings& texts);
// Random order, drawn from the cryptographic random source.
void ShuffleList(TStrings& list);

// Duplicates rule of a sorted list.
enum class TDuplicates { dupIgnore, dupAccept, dupError };
// Sorts ignoring case, as the class library's sorted list does. dupIgnore drops lines equal
// (ignoring case) to an earlier one; dupAccept keeps them; dupError throws EStringListError and
// leaves the list unchanged when there is a duplicate.
void SortList(TStrings& list, TDuplicates duplicates);

// Case and blanks (the class library's rules: trimming removes bytes <= ' ' at both ends).
std::string TrimText(const std::string& text);
std::string TrimLeftText(const std::string& text);
std::string TrimRightText(const std::string& text);
// LowerCaseText and UpperCaseText: ZyTextCase.h.
// Comparison ignoring case (by LowerCaseText): <0, 0, >0.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);

// ---------------------------------------------------------------------------------------------
// Dates and times (TDateTime: days since 1899-12-30, local time)

// Accepts "yyyy-mm-dd", "d.m.yyyy", "m/d/yyyy", each optionally followed by a blank and
// "h:mm[:ss[.zzz]]", or a time alone; the parts must form an existing date-time.
bool TryTextToDateTime(const std::string& text, TDateTime& value);
bool IsDateTimeText(const std::string& text);
TDateTime DateOnly(TDateTime value);
TDateTime TimeOnly(TDateTime value);
// (later - earlier) in whole seconds, truncated towards zero (taken from milliseconds rounded
// to the nearest, so that float noise never loses a second).
long long SecondsBetween(TDateTime later, TDateTime earlier);
// "yyyy-mm-dd hh:mm:ss", seconds truncated.
std::string DateTimeToIsoText(TDateTime value);
// "yyyy-mm-dd".
std::string DateToIsoText(TDateTime value);
// Empty for 0, else DateTimeToIsoText.
std::string DateTimeToIsoTextOrEmpty(TDateTime value);
// Bytes 1-4 year, 6-7 month, 9-10 day (separators not examined); -1 when too short, not a
// number or no such date.
TDateTime IsoTextToDate(const std::string& text);
// Below 19 bytes: IsoTextToDate. Else adds hour 12-13, minute 15-16, second 18-19 and, above 20
// bytes, the millisecond count from byte 21 on (".5" = 5 ms; 0 when no number). -1 on failure.
TDateTime IsoTextToDateTime(const std::string& text);
bool IsIsoDateText(const std::string& text);
bool IsIsoDateTimeText(const std::string& text);
TDateTime IsoTextToDateTimeOrZero(const std::string& text);
// Starts of the next period, for rolling log files.
TDateTime NextHourStart(TDateTime value);
TDateTime NextDayStart(TDateTime value);
// 00:00 on the Monday after the ISO 8601 week of the value.
TDateTime NextWeekStart(TDateTime value);
TDateTime NextMonthStart(TDateTime value);
// Minutes to add to local time to get UTC (the Windows bias, daylight saving included):
// -60 in Central European winter time, -120 in summer time.
int TimeZoneBiasMinutes();
TDateTime UtcToLocal(TDateTime value);
TDateTime LocalToUtc(TDateTime value);
