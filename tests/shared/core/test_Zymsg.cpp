/*
 * Checks what the message box functions hand to a presenter, namely flag word, caption, text and
 * stay-on-top lowering, and which answers they return. The fixture installs a recording presenter,
 * so no window opens: each call adds an entry to Shown, and questions take their answers from
 * Answers, then from DefaultAnswer. Caption and box variant are shared by all callers, so the
 * fixture resets both before and after each test. Two plain tests at the end cover boxes without a
 * presenter and zero padding.
 */
#include <gtest/gtest.h>

#include "shared/core/Zymsg.h"

namespace {

class ZymsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageCaption("");
        SetMessageBoxVariant(TMessageBoxVariant::Generator);
    }
    void TearDown() override {
        SetMessageCaption("");
        SetMessageBoxVariant(TMessageBoxVariant::Generator);
    }
    TRecordingMessageBoxPresenter boxes;
    // Declared after boxes, so it is destroyed first, while the presenter it points to still
    // exists.
    TScopedMessageBoxPresenter scope{&boxes};
};

TEST_F(ZymsgTest, FlagWordsCaptionsAndLowering) {
    SetMessageCaption("Corvantis");
    struct Case {
        const char* name;
        void (*show)();
        unsigned flags;
        const char* caption;
        bool lower;
    } cases[] = {
        {"ShowInfoBox", [] { ShowInfoBox("t"); }, 0x50040, "Corvantis", false},
        {"ShowInfoBoxCaption", [] { ShowInfoBoxCaption("t", "C"); }, 0x50040, "C", false},
        {"ShowErrorBox", [] { ShowErrorBox("t"); }, 0x50010, "Corvantis", true},
        {"ShowErrorBoxCaption", [] { ShowErrorBoxCaption("t", "C"); }, 0x50010, "C", true},
        {"ShowWarningBox", [] { ShowWarningBox("t"); }, 0x50030, "Corvantis", true},
        {"AskQuestionBox", [] { AskQuestionBox("t"); }, 0x24, "Corvantis", true},
        {"AskQuestionBoxCaption", [] { AskQuestionBoxCaption("t", "C"); }, 0x24, "C", true},
        {"AskYesNo", [] { AskYesNo("t"); }, 0x24, "Corvantis", true},
    };
    // In this variant an info box has 0x50040, which is its own 0x40 plus 0x50000. Questions carry
    // plain 0x24 without that part.
    for (const auto& c : cases) {
        // Emptied for each case so that index 0 is the box just shown.
        boxes.Shown.clear();
        c.show();
        ASSERT_EQ(boxes.Shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.Shown[0].Flags, c.flags) << c.name;
        EXPECT_EQ(boxes.Shown[0].Caption, c.caption) << c.name;
        EXPECT_EQ(boxes.Shown[0].LowerStayOnTop, c.lower) << c.name;
        EXPECT_EQ(boxes.Shown[0].Text, "t") << c.name;
    }
}

TEST_F(ZymsgTest, ReaderBoxesAreNeitherTopMostNorForeground) {
    SetMessageBoxVariant(TMessageBoxVariant::Reader);
    ShowInfoBoxCaption("i", "Pellorin");
    ShowErrorBoxCaption("e", "Pellorin");
    ShowInfoBox("i2");
    ShowErrorBox("e2");
    AskQuestionBoxCaption("q", "Pellorin");
    ASSERT_EQ(boxes.Shown.size(), 5u);
    EXPECT_EQ(boxes.Shown[0].Flags, 0x40u);
    EXPECT_FALSE(boxes.Shown[0].LowerStayOnTop);
    EXPECT_EQ(boxes.Shown[1].Flags, 0x10u);
    EXPECT_TRUE(boxes.Shown[1].LowerStayOnTop);
    EXPECT_EQ(boxes.Shown[2].Flags, 0x40u);
    // SetUp left the caption empty, so the box without its own caption falls back.
    EXPECT_EQ(boxes.Shown[2].Caption, "Hestrel");
    EXPECT_EQ(boxes.Shown[3].Flags, 0x10u);
    // The question word equals the one in the Generator variant, as it had no 0x50000 to lose.
    EXPECT_EQ(boxes.Shown[4].Flags, 0x24u);
}

TEST_F(ZymsgTest, EmptyCaptionBecomesHestrelOnlyThroughBoxesThatUseIt) {
    ShowInfoBoxCaption("x", "Own");
    EXPECT_EQ(GetMessageCaption(), "");   // a box with its own caption leaves it alone
    ShowErrorBox("before start-up");
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Caption, "Hestrel");
    // The fallback is stored as the new caption, not just used for this one box.
    EXPECT_EQ(GetMessageCaption(), "Hestrel");
    SetMessageCaption("Corvantis");
    AskYesNo("q");
    EXPECT_EQ(boxes.Shown[2].Caption, "Corvantis");
}

TEST_F(ZymsgTest, QuestionAnswers) {
    // Taken in order, one for each question: No gives false, No is returned as it is, Yes gives
    // true. With the list used up, DefaultAnswer applies.
    boxes.Answers = {MsgBox::IdNo, MsgBox::IdNo, MsgBox::IdYes};
    EXPECT_FALSE(AskYesNo("save?"));
    EXPECT_EQ(AskQuestionBox("save?"), MsgBox::IdNo);
    EXPECT_TRUE(AskYesNo("save?"));
    boxes.DefaultAnswer = MsgBox::IdYes;
    EXPECT_EQ(AskQuestionBoxCaption("q", "c"), MsgBox::IdYes);
}

TEST(ZymsgDefault, WithoutPresenterBoxesAreAnsweredAtOnce) {
    SetMessageBoxPresenter(nullptr);
    EXPECT_FALSE(AskYesNo("Nobody is there to answer"));
    EXPECT_EQ(AskQuestionBox("q"), MsgBox::IdNo);
    ShowErrorBox("logged only");   // returns without blocking
}

TEST(ZymsgZeroPad, ZeroPaddedIntToStr) {
    // The width is a minimum: 1234 is not cut to two digits, and 0 at width 0 still gives one
    // digit.
    EXPECT_EQ(ZeroPaddedIntToStr(1234, 2), "1234");
    EXPECT_EQ(ZeroPaddedIntToStr(7, 3), "007");
    EXPECT_EQ(ZeroPaddedIntToStr(0, 0), "0");
}

}  // namespace
