// The result-code tables of saving/deploying and publishing, and the messages the window shows.

#include <cstddef>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/ResultCodes.h"
#include "shared/core/TextTable.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/language.h"

namespace {

// Pins the numbers that callers and the message window share: which text id and inserted values
// belong to each save, deploy or publish result code. The first two tests check codes one by one,
// the third walks the row tables themselves and looks their text ids up in English and German, and
// the last renders whole messages through a language object. The tests share no state, so their
// order does not matter.
TEST(ResultCodes, SaveCodesGiveTheirMessages) {
    // Text 1582 carries the code itself as its one value, so 12 gives {"12"}; the publish code
    // 1201 and the negative -3 come out the same way here.
    const struct {
        int code;
        int textId;
        TStrings values;
    } cases[] = {
        {0, 0, {}},          {1, 1427, {}},       {2, 1582, {"2"}},   {3, 1582, {"3"}},
        {4, 1582, {"4"}},    {11, 1596, {}},      {12, 1582, {"12"}}, {13, 1582, {"13"}},
        {15, 1582, {"15"}},  {16, 1596, {}},      {31, 1242, {}},      {77, 1973, {}},     {5, 1582, {"5"}},
        {90, 575, {}},       {91, 576, {}},
        {1201, 1582, {"1201"}}, {-3, 1582, {"-3"}},
    };
    for (const auto& c : cases) {
        const TResultMessage m = SaveResultMessage(c.code);
        EXPECT_EQ(m.TextId, c.textId) << c.code;
        EXPECT_EQ(m.Values, c.values) << c.code;
        EXPECT_EQ(m.Shown(), c.code != 0) << c.code;
    }
    EXPECT_EQ(SaveResultMeaning(11), "copying the player failed");
    EXPECT_EQ(SaveResultMeaning(6), "unknown result code");
}

TEST(ResultCodes, PublishCodesGiveTheirMessagesAndAFailedBuildIsShownLike1203) {
    const std::string folder = "/p/Show/Publish CD/";
    const struct {
        int code;
        int textId;
        TStrings values;
        bool failure;
    } cases[] = {
        {0, 0, {}, false},          {1201, 1338, {}, true}, {1202, 1332, {folder}, true},
        {1203, 1338, {}, true},     {1204, 1338, {}, true}, {1205, 1596, {}, true},
        {1206, 577, {}, true},
        {1207, 0, {}, true},
        {77, 0, {}, true},
    };
    for (const auto& c : cases) {
        const TResultMessage m = PublishResultMessage(c.code, folder);
        EXPECT_EQ(m.TextId, c.textId) << c.code;
        EXPECT_EQ(m.Values, c.values) << c.code;
        // The text id cannot stand in for this check: 1207 and 77 have text id 0, just like
        // success, yet count as failures.
        EXPECT_EQ(IsPublishFailure(c.code), c.failure) << c.code;
    }
    // Compared with each other as well as with the table above, so changing the message of only
    // one of the two codes fails here.
    const TResultMessage built = PublishResultMessage(1204, folder);
    const TResultMessage unexpected = PublishResultMessage(1203, folder);
    EXPECT_EQ(built.TextId, unexpected.TextId);
    EXPECT_EQ(built.Values, unexpected.Values);
}

TEST(ResultCodes, EveryMessageHasItsEnglishAndGermanTextInTheGeneratorTable) {
    std::set<int> ids;
    std::size_t count = 0;
    const TResultCodeRow* rows = SaveResultCodes(count);
    for (std::size_t i = 0; i < count; ++i) ids.insert(rows[i].TextId);
    // The call overwrites count, so the loop over the save rows has to be finished first.
    rows = PublishResultCodes(count);
    for (std::size_t i = 0; i < count; ++i) ids.insert(rows[i].TextId);
    // Id 0 means no message and has no text to look up; erasing it does nothing if no row holds
    // it.
    ids.erase(0);
    // The comparison is exact: a row with a new text id fails here until the id is added to this
    // list.
    EXPECT_EQ(ids, (std::set<int>{575, 576, 577, 1242, 1332, 1338, 1427, 1582, 1596, 1973}));
    for (int id : ids) {
        EXPECT_TRUE(GeneratorTextTable().HasText(id, kLanguageEnglish)) << id;
        EXPECT_TRUE(GeneratorTextTable().HasText(id, kLanguageGerman)) << id;
    }
}

TEST(ResultCodes, MessageTextsWithTheirValues) {
    TLanguage english("en", &GeneratorTextTable());
    EXPECT_EQ(ResultMessageText(SaveResultMessage(12), english),
              "The files could not be copied to the ..\\Work and ..\\Config folder. Check if the protected "
              "application is already running. Error Code 12.");
    EXPECT_EQ(ResultMessageText(SaveResultMessage(11), english), "Please close the Corvantis Player.");
    EXPECT_EQ(ResultMessageText(PublishResultMessage(1202, "/p/Show/Publish USB/"), english),
              "The target path /p/Show/Publish USB/ does not exist and cannot be created.");
    // The empty folder leaves no gap, because the message for 1204 takes no values.
    EXPECT_EQ(ResultMessageText(PublishResultMessage(1204, ""), english),
              "Some files cannot be copied into the target folder");
    EXPECT_EQ(ResultMessageText(SaveResultMessage(0), english), "");

    TLanguage german("de", &GeneratorTextTable());
    EXPECT_EQ(ResultMessageText(SaveResultMessage(13), german),
              "Die Dateien konnten nicht in die Ordner ..\\Work und ..\\Config kopiert werden. Prüfen Sie, ob die "
              "geschützte Anwendung bereits läuft. Fehlercode 13.");
}

}  // namespace
