/*
 * Tests the two lists of named values, the plain TNamedVars and TNamedVarsIdx, whose lookups go
 * through an index. Both match names without regard to case, keep insertion order and overwrite an
 * existing item in place. ReplaceVars puts the values into text lines, where item order decides
 * the result. The index knows what SetVar stored, while items made with Add are merely counted and
 * reachable by position.
 */
#include "shared/core/ZyfileNamedVars.h"

#include <gtest/gtest.h>

#include "platform/ZyExceptions.h"

TEST(NamedVars, SetVarIgnoresCaseAndKeepsTheLastSpelling) {
    TNamedVars vars;
    vars.SetVar("Name", "first");
    vars.SetVar("other", "x");
    vars.SetVar("NAME", "second");
    ASSERT_EQ(vars.Count(), 2);
    // The overwritten item stays at position 0; moving it to the end would change the order in
    // which ReplaceVars works.
    EXPECT_EQ(vars.GetItem(0).Name, "NAME");
    EXPECT_EQ(vars.GetItem(0).Value, "second");
    EXPECT_EQ(vars.GetItem(1).Name, "other");

    TNamedVarsIdx idx;
    idx.SetVar("Name", "first");
    idx.SetVar("other", "x");
    idx.SetVar("NAME", "second");
    ASSERT_EQ(idx.Count(), 2);
    EXPECT_EQ(idx.GetItem(0).Name, "NAME");
    EXPECT_EQ(idx.GetItem(0).Value, "second");
    EXPECT_EQ(idx.GetValue("nAmE"), "second");
}

TEST(NamedVars, BadIndexRaisesTheListError) {
    TNamedVars vars;
    vars.Add();
    EXPECT_NO_THROW(vars.GetItem(0));
    EXPECT_THROW(vars.GetItem(1), EListError);
    EXPECT_THROW(vars.GetItem(-1), EListError);
    TNamedVarsIdx idx;
    EXPECT_THROW(idx.GetItem(0), EListError);
}

TEST(NamedVars, ReplaceVarsIsPlainReplacementInItemOrder) {
    TNamedVars vars;
    vars.SetVar("a", "1");
    vars.SetVar("ab", "2");
    vars.SetVar("x", "$y");
    vars.SetVar("y", "why");
    // Each item is replaced through the whole text before the next one. $a comes first and turns
    // $ab into 1b, so ab finds nothing; $x becomes $y, which the later item y turns into why.
    // Matching here respects case, unlike SetVar.
    TStrings lines = {"value $ab here", "a and ab without dollar", "$x", "$A stays", "$a$a", ""};
    EXPECT_TRUE(vars.ReplaceVars(lines));
    EXPECT_EQ(lines, (TStrings{"value 1b here", "a and ab without dollar", "why", "$A stays", "11", ""}));

    // The longer name first gives it its own value.
    TNamedVars ordered;
    ordered.SetVar("ab", "2");
    ordered.SetVar("a", "1");
    TStrings line = {"$ab $a"};
    ordered.ReplaceVars(line);
    EXPECT_EQ(line[0], "2 1");
}

TEST(NamedVars, CopyFromReplacesTheContentInOrder) {
    TNamedVars source;
    source.SetVar("one", "1");
    source.SetVar("two", "2");
    TNamedVars target;
    target.SetVar("old", "x");
    target.CopyFrom(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(0).Name, "one");
    EXPECT_EQ(target.GetItem(1).Value, "2");
    source.SetVar("one", "changed");
    EXPECT_EQ(target.GetItem(0).Value, "1");  // a copy, not shared
    // Copying a list onto itself must not clear it before reading it.
    target.CopyFrom(target);
    EXPECT_EQ(target.Count(), 2);
}

TEST(NamedVarsIdx, LookupsDefaultsAndExists) {
    TNamedVarsIdx idx;
    EXPECT_FALSE(idx.Exists("anything"));
    EXPECT_EQ(idx.GetValueOr("1234", "#_*##"), "#_*##");
    EXPECT_EQ(idx.GetValue("1234"), "");

    idx.SetVar("De-DE", "German");
    idx.SetVar("1589", "");
    EXPECT_TRUE(idx.Exists("de-de"));
    EXPECT_TRUE(idx.Exists("DE-DE"));
    EXPECT_TRUE(idx.Exists("1589"));
    EXPECT_EQ(idx.GetValueOr("1589", "default"), "");  // an empty value is a value
    EXPECT_EQ(idx.GetValueOr("de-DE", "x"), "German");

    // An unindexed item from Add is not found.
    idx.Add().SetNameValue("hidden", "h");
    EXPECT_FALSE(idx.Exists("hidden"));
    EXPECT_EQ(idx.Count(), 3);
}

TEST(NamedVarsIdx, ManyVariablesKeepOrderAndIndex) {
    TNamedVarsIdx idx;
    // 7919 and 5000 share no factor, so the 5000 names are distinct but arrive scattered: i = 1
    // gives Text2919. Position i must still hold the value i.
    for (int i = 0; i < 5000; ++i) idx.SetVar("Text" + std::to_string((i * 7919) % 5000), std::to_string(i));
    ASSERT_EQ(idx.Count(), 5000);
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "TEXT" + std::to_string((i * 7919) % 5000);
        EXPECT_EQ(idx.GetValue(name), std::to_string(i));
        EXPECT_EQ(idx.GetItem(i).Value, std::to_string(i));
    }
    idx.SetVar("text0", "again");
    EXPECT_EQ(idx.Count(), 5000);
    EXPECT_EQ(idx.GetValue("Text0"), "again");
}
