// Command-line switches: value after the switch, last occurrence wins, case-sensitive names.

#include <gtest/gtest.h>

#include "shared/core/ZyCommandLine.h"

namespace {

TEST(ZyCommandLine, SwitchValues) {
    struct Case {
        TStrings args;
        std::string expected;
    } cases[] = {
        {{"prog"}, "dflt"},
        {{"prog", "-f", "a.qrn"}, "a.qrn"},
        {{"prog", "-f", "a.qrn", "-f", "b.qrn"}, "b.qrn"},   // the last occurrence wins
        {{"prog", "-f"}, "dflt"},                            // as last argument: no value
        {{"prog", "-f", "a.qrn", "-f"}, "a.qrn"},            // a trailing switch changes nothing
        {{"prog", "-F", "a.qrn"}, "dflt"},                   // names are case-sensitive
        {{"prog", "f", "a.qrn"}, "dflt"},                    // the dash is part of the switch
        {{"prog", "-f", "-re"}, "-re"},                      // the next argument, whatever it is
        {{"prog", "-f", ""}, ""},
        {{"-f", "a.qrn"}, "dflt"},                           // argument 0 is the program
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetSwitchValue(c.args, "f", "dflt"), c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST(ZyCommandLine, HasSwitch) {
    EXPECT_TRUE(HasSwitch({"prog", "-re"}, "re"));
    EXPECT_TRUE(HasSwitch({"prog", "-f", "x", "-re"}, "re"));  // also as the last argument
    EXPECT_FALSE(HasSwitch({"prog", "-RE"}, "re"));
    EXPECT_FALSE(HasSwitch({"-re"}, "re"));
    EXPECT_FALSE(HasSwitch({}, "re"));
    EXPECT_FALSE(HasSwitch({"prog", "--re"}, "re"));
}

TEST(ZyCommandLine, ArgumentCopy) {
    const char* argv[] = {"prog", "-f", "a b.qrn", nullptr};
    const TStrings args = ArgumentsFromArgv(3, argv);
    EXPECT_EQ(args, (TStrings{"prog", "-f", "a b.qrn"}));
    SetProgramArguments(args);
    EXPECT_EQ(GetProgramArguments(), args);
    SetProgramArguments({});
    EXPECT_TRUE(GetProgramArguments().empty());
}

}  // namespace
