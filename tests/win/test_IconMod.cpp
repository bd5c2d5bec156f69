// The icon tool on Windows programs: icon files, icon groups, and the real tool run on the
// cross-built Windows stub and stand-in player. The changed programs are checked with a header
// reader of the test's own, with icoutils' wrestool where it is installed, and (in
// test_WinStub) by running them under wine.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AppVersion.h"
#include "platform/iconmod/IconFile.h"
#include "platform/iconmod/IconGroup.h"
#include "platform/iconmod/PeImage.h"
#include "tests/common/TestSupport.h"
#include "tests/win/WinTestSupport.h"
#include "shared/core/applicationinfo.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuiltProgram;
using testsupport::ProcessResult;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFileText;
using namespace wintest;

// A failed conversion is reported with the text but does not stop the test, because EXPECT works
// in a function that returns a value where ASSERT would not compile. The caller then goes on with
// whatever id was left.
TResourceId Name(const char* text) {
    TResourceId id;
    EXPECT_TRUE(TResourceId::FromText(text, id)) << text;
    return id;
}

// The type is given as a number and the code page keeps its default. A test that needs a named
// type or another code page sets those fields on the returned item, as
// ResourcesOfEveryKindSurviveARebuild does.
TResourceItem Item(uint16_t type, const TResourceId& name, uint16_t language, std::string data) {
    TResourceItem item;
    item.Type = TResourceId::FromId(type);
    item.Name = name;
    item.Language = language;
    item.Data = std::move(data);
    return item;
}

// A group listing the given image numbers.
std::string GroupData(const std::vector<uint16_t>& ids) {
    // The layout is a 6-byte header (zero, type 1, count) followed by 14 bytes for each image, so
    // {1, 2} gives 6 + 2 * 14 = 34 bytes. Sizes and dimensions are fixed dummies that need not fit
    // the image data: "shared image 2" has 14 bytes, while its entry says 100.
    std::string d;
    Put16(d, 0);
    Put16(d, 1);
    Put16(d, static_cast<uint32_t>(ids.size()));
    for (uint16_t id : ids) {
        // The length is passed because the literal contains zero bytes, at which the plain
        // constructor would stop after two characters.
        d += std::string("\x20\x20\0\0", 4);
        Put16(d, 1);
        Put16(d, 32);
        Put32(d, 100);
        // Here a group entry differs from an icon file's directory entry: it ends with a 2-byte
        // image number instead of a 4-byte file offset, hence 14 bytes and not 16.
        Put16(d, id);
    }
    return d;
}

// Resources in a stable order, for comparing two sets.
std::vector<TResourceItem> Sorted(std::vector<TResourceItem> items) {
    // Data is not part of the key. Items that agree in type, name and language may therefore come
    // out in any order, so two sets compare reliably only while that triple is unique in them.
    auto key = [](const TResourceItem& i) {
        return std::make_tuple(i.Type.IsName, i.Type.Id, i.Type.Name, i.Name.IsName, i.Name.Id, i.Name.Name, i.Language);
    };
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return items;
}

// A named type is kept before its number is looked at, since the number means nothing when IsName
// is set. The result is sorted, so two results can be compared directly with ==.
std::vector<TResourceItem> WithoutIcons(const std::vector<TResourceItem>& items) {
    std::vector<TResourceItem> rest;
    for (const auto& i : items)
        if (i.Type.IsName || (i.Type.Id != kResourceIcon && i.Type.Id != kResourceGroupIcon)) rest.push_back(i);
    return Sorted(rest);
}

// Used where the icon is expected to be good: a parse failure is reported with the parser's
// reason, and the images got so far are still returned.
std::vector<TIconImage> Images(const std::string& icon) {
    std::vector<TIconImage> images;
    std::string error;
    EXPECT_TRUE(ParseIconFile(icon, images, error)) << error;
    return images;
}

// ---------------------------------------------------------------------------------------------
// Icon files

struct IconCase {
    // Also the source of the test's name, so it must stay unique within the list after its other
    // characters have become underscores.
    const char* what;
    // A function rather than ready bytes, so that the icon is built or read while its own test
    // runs and not when the cases are registered.
    std::function<std::string()> bytes;
    // Otherwise a fragment that must occur somewhere in the parser's message, not the whole text.
    const char* error;  // nullptr: accepted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IconCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.what; }

class IconFileTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconFileTest, AcceptsRealIconsAndSaysWhatIsWrongWithOthers) {
    std::vector<TIconImage> images;
    std::string error;
    const bool ok = ParseIconFile(GetParam().bytes(), images, error);
    if (!GetParam().error) {
        EXPECT_TRUE(ok) << error;
        EXPECT_FALSE(images.empty());
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    }
}

// `field` is a byte offset within the first directory entry, which starts behind the 6-byte file
// header: 8 is the image's size and 12 its offset in the file. Field 8 thus writes bytes 14 to 17.
// The icon is taken by value, so the caller's bytes stay as they were.
std::string WithEntryField(std::string icon, size_t field, uint32_t value) {
    Set32(icon, 6 + field, value);
    return icon;
}

// The broken icons are good ones with one thing changed, so the expected message can have one
// cause. Two entries need 6 + 2 * 16 = 38 bytes, and the cut leaves 30. With one entry the
// directory ends at byte 22, so an image offset of 2 points into it. The cursor case changes the
// type in byte 2 from 1 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconFileTest,
    ::testing::Values(
        IconCase{"bitmaps", [] { return BuildIconFile({BitmapImage(16, 1), BitmapImage(32, 2), BitmapImage(48, 3)}); },
                 nullptr},
        IconCase{"bitmap and png", [] { return BuildIconFile({BitmapImage(32, 1), PngImage(2, 5000)}); }, nullptr},
        IconCase{"the project's own icon", [] { return ReadFileText(fs::path(CORVANTIS_SOURCE_DIR) / "resources/yarvstub.ico"); },
                 nullptr},
        IconCase{"empty file", [] { return std::string(); }, "no icon file header"},
        IconCase{"cursor file", [] { auto s = BuildIconFile({BitmapImage(16, 1)}); s[2] = 2; return s; },
                 "no icon file header"},
        IconCase{"no images", [] { return std::string("\0\0\1\0\0\0", 6); }, "without images"},
        IconCase{"directory cut short", [] { return BuildIconFile({BitmapImage(16, 1), BitmapImage(32, 2)}).substr(0, 30); },
                 "cut short"},
        IconCase{"image beyond the end", [] { return WithEntryField(BuildIconFile({BitmapImage(16, 1)}), 8, 100000); },
                 "outside the file"},
        IconCase{"image inside the directory", [] { return WithEntryField(BuildIconFile({BitmapImage(16, 1)}), 12, 2); },
                 "outside the file"},
        IconCase{"image of no size", [] { return WithEntryField(BuildIconFile({BitmapImage(16, 1)}), 8, 0); },
                 "outside the file"},
        IconCase{"random image bytes",
                 [] {
                     TIconImage junk;
                     junk.Data = RandomBytes(300, 4);
                     // Fixes the one byte that chance could spoil: a bitmap header starts with its
                     // size, 40, and a PNG with 0x89, so 7 can be neither.
                     junk.Data[0] = 7;
                     return BuildIconFile({junk});
                 },
                 "neither a bitmap nor a PNG"},
        IconCase{"bitmap with 7 bits",
                 [] {
                     TIconImage image = BitmapImage(16, 1);
                     // The bit count follows size, width, height and planes in the bitmap header:
                     // 4 + 4 + 4 + 2 = 14. The image's own BitCount field stays 32, so the 7 in
                     // the message must come from the bitmap data.
                     image.Data[14] = 7;
                     return BuildIconFile({image});
                 },
                 "7 bits per pixel"},
        IconCase{"png without header", [] {
                     TIconImage image = PngImage(1, 10);
                     // Bytes 12 to 15 hold the type of the first chunk, behind the 8-byte
                     // signature and the 4-byte chunk length. The signature stays intact, so the
                     // image is still taken for a PNG and fails on the missing header chunk.
                     image.Data.replace(12, 4, "IDAT");
                     return BuildIconFile({image});
                 },
                 "PNG image without its header"}),
    [](const auto& testCase) {
        // GoogleTest takes letters, digits and underscores in the names of parameterized tests, so
        // "bitmap and png" becomes bitmap_and_png.
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// The comparison covers the order of the images as well as their contents, with a PNG between two
// bitmaps so that both kinds pass through the same directory.
TEST(IconFile, BuildAndParseGiveTheSameImages) {
    const std::vector<TIconImage> images = {BitmapImage(16, 5), PngImage(6, 700), BitmapImage(64, 7)};
    std::vector<TIconImage> back;
    std::string error;
    ASSERT_TRUE(ParseIconFile(BuildIconFile(images), back, error)) << error;
    EXPECT_EQ(back, images);
}

// ---------------------------------------------------------------------------------------------
// Icon groups among resources

TEST(IconGroup, ReplacesTheGroupAndOnlyTheImagesNoOtherGroupUses) {
    const TResourceId mainIcon = Name("MAINICON");
    // Image 1 belongs to the main icon alone, image 2 to both groups and image 3 to the other one,
    // so the replacement has one image to remove and two to leave. The version resource stands for
    // everything that is no icon.
    std::vector<TResourceItem> resources = {
        Item(kResourceIcon, TResourceId::FromId(1), 1031, "old image 1"),
        Item(kResourceIcon, TResourceId::FromId(2), 1031, "shared image 2"),
        Item(kResourceIcon, TResourceId::FromId(3), 1031, "other image 3"),
        Item(kResourceGroupIcon, Name("MainIcon"), 1031, GroupData({1, 2})),
        Item(kResourceGroupIcon, Name("OTHER"), 1031, GroupData({2, 3})),
        Item(16, TResourceId::FromId(1), 1031, "version"),
    };
    const std::vector<TIconImage> images = {BitmapImage(16, 1), BitmapImage(32, 2), PngImage(3, 100)};
    std::string error;
    ASSERT_TRUE(ReplaceIconGroup(resources, mainIcon, images, error)) << error;

    // Reading back through the group proves that its entries point to the new images. The loop
    // below then looks at the numbers and languages, which this round trip does not show.
    std::vector<TIconImage> back;
    ASSERT_TRUE(ReadIconGroup(resources, mainIcon, back, error)) << error;
    EXPECT_EQ(back, images);
    // One group of that name, in the old group's language, named as the caller named it.
    std::map<uint16_t, std::string> icons;
    int groups = 0;
    for (const auto& item : resources) {
        // Two images under the same number would fall together here and make the count of five
        // below come out too low.
        if (item.Type.Id == kResourceIcon) icons[item.Name.Id] = item.Data;
        if (item.Type.Id == kResourceGroupIcon && item.Name.Matches(mainIcon)) {
            ++groups;
            EXPECT_EQ(item.Language, 1031);
            EXPECT_EQ(item.Name.Text(), "MAINICON");
        }
    }
    EXPECT_EQ(groups, 1);
    // Image 1 went, 2 and 3 stay for the other group; the new images took the lowest free numbers.
    EXPECT_EQ(icons.size(), 5u);
    // The count has to be checked before these lines, because operator[] adds an empty entry for a
    // number that is absent. Such a number then fails the comparison instead of ending the test.
    EXPECT_EQ(icons[2], "shared image 2");
    EXPECT_EQ(icons[3], "other image 3");
    EXPECT_EQ(icons[1], images[0].Data);
    EXPECT_EQ(icons[4], images[1].Data);
    EXPECT_EQ(icons[5], images[2].Data);
    // `back` still holds the three images read above, so a size of 2 also shows that reading
    // replaces the vector's contents and does not append to them.
    ASSERT_TRUE(ReadIconGroup(resources, Name("OTHER"), back, error)) << error;
    EXPECT_EQ(back.size(), 2u);
}

TEST(IconGroup, AddsAMissingGroupAsLanguageNeutralAndRefusesToReadAbsentOnes) {
    // A lone manifest: there is neither a group nor an image to take a language or a number from.
    std::vector<TResourceItem> resources = {Item(24, TResourceId::FromId(1), 1033, "<assembly/>")};
    std::vector<TIconImage> back;
    std::string error;
    EXPECT_FALSE(ReadIconGroup(resources, Name("MAINICON"), back, error));
    EXPECT_NE(error.find("no icon group MAINICON"), std::string::npos) << error;

    // Added in lower case and read in upper case, since both spellings lead to the same id.
    ASSERT_TRUE(ReplaceIconGroup(resources, Name("mainicon"), {BitmapImage(16, 1)}, error)) << error;
    ASSERT_TRUE(ReadIconGroup(resources, Name("MAINICON"), back, error)) << error;
    EXPECT_EQ(back, std::vector<TIconImage>{BitmapImage(16, 1)});
    for (const auto& item : resources)
        if (item.Type.Id == kResourceGroupIcon || item.Type.Id == kResourceIcon) {
            // With no old group to take a language from, the new group and its image both get 0,
            // the neutral language.
            EXPECT_EQ(item.Language, 0);
        }

    // A group naming an image that is not there.
    resources.push_back(Item(kResourceGroupIcon, Name("BROKEN"), 0, GroupData({77})));
    // Image 77 does not exist among the resources. Reading must fail and name the number rather
    // than return a shorter list.
    EXPECT_FALSE(ReadIconGroup(resources, Name("BROKEN"), back, error));
    EXPECT_NE(error.find("missing image 77"), std::string::npos) << error;
}

TEST(IconGroup, ResourceNamesFromTheCommandLine) {
    TResourceId id;
    ASSERT_TRUE(TResourceId::FromText("MainIcon", id));
    EXPECT_TRUE(id.IsName);
    EXPECT_EQ(id.Text(), "MAINICON");
    // A leading # makes the rest a number, so #14 is the resource with id 14 and not one with a
    // three-character name.
    ASSERT_TRUE(TResourceId::FromText("#14", id));
    EXPECT_FALSE(id.IsName);
    EXPECT_EQ(id.Id, 14);
    ASSERT_TRUE(TResourceId::FromText("Größe", id));
    EXPECT_EQ(id.Text(), "GRößE");  // only ASCII letters change case, as the names compare
    // In turn: no text, no digits, zero, one more than the largest 16-bit number 65535, something
    // behind the digits, and bytes that are not UTF-8.
    for (const char* bad : {"", "#", "#0", "#65536", "#1x", "\xff\xfe"}) EXPECT_FALSE(TResourceId::FromText(bad, id)) << bad;
}

// ---------------------------------------------------------------------------------------------
// The real tool on cross-built programs

class IconToolTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests of this fixture can rely
    // on stub_ being filled.
    void SetUp() override {
        const auto stub = WindowsStub();
        if (!stub) GTEST_SKIP() << "the Windows stub is not built (CORVANTIS_WINDOWS_STUB off)";
        stub_ = ReadFileText(*stub);
    }

    // Starts the built tool as a process of its own, so exit code, output and messages are tested
    // as a user gets them. The tool changes `program` in place; tests therefore pass a copy made
    // with Write.
    ProcessResult Tool(const fs::path& program, const fs::path& icon, const std::string& name = "MAINICON") {
        return RunProcess({BuiltProgram("iconmod").string(), program.string(), "/ADD", name, "/ICON", icon.string()});
    }

    // Puts the file into the test's own folder. Tests that count the folder's entries afterwards
    // expect exactly the two they wrote this way, the program and the icon.
    fs::path Write(const std::string& fileName, const std::string& bytes) {
        const fs::path file = dir_ / fileName;
        WriteFileText(file, bytes);
        return file;
    }

    // The image is returned even when parsing failed; the failure is recorded and the test
    // continues.
    static TPeImage Parsed(const std::string& program) {
        TPeImage image;
        std::string error;
        EXPECT_TRUE(image.Parse(program, error)) << error;
        return image;
    }

    // The main icon as icoutils reads it back, when icoutils is installed.
    std::optional<std::vector<TIconImage>> WrestoolIcon(const fs::path& program) {
        // `command` is built into the shell and is no program of its own, so it has to be asked
        // through sh. A missing wrestool gives nullopt, and callers then leave out this extra
        // check.
        if (RunProcess({"sh", "-c", "command -v wrestool"}).exitCode != 0) return std::nullopt;
        const fs::path out = dir_ / "wrestool.ico";
        // Type 14 is the icon group; wrestool collects the images it lists into one .ico file.
        // That file lands in the test's folder, so entries there must be counted before this call.
        const auto r = RunProcess({"wrestool", "-x", "--type=14", "--name=MAINICON", "-o", out.string(), program.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Images(ReadFileText(out));
    }

    // Everything but the resources is where it was: same sections at the same addresses with the
    // same bytes (the relocation section may have moved as a whole), the entry point, the
    // directories other than resources, relocations and signature, and a sound layout.
    static void ExpectOnlyResourcesChanged(const std::string& before, const std::string& after) {
        // Both views come from the tests' own header reader. An ASSERT further down leaves just
        // this helper, and the calling test goes on with its next line.
        const PeView a = PeView::Read(before);
        const PeView b = PeView::Read(after);
        EXPECT_EQ(b.EntryPoint, a.EntryPoint);
        EXPECT_EQ(b.SizeOfHeaders, a.SizeOfHeaders);
        for (size_t i = 0; i < a.Directories.size(); ++i)
            if (i != 2 && i != 4 && i != 5) {
                EXPECT_EQ(b.Directories[i], a.Directories[i]) << "directory " << i;
            }
        for (const auto& s : a.Sections) {
            // Sections are matched by name and not by position, so a resource section added to the
            // program does not disturb the comparison.
            const auto* t = b.Find(s.Name);
            ASSERT_NE(t, nullptr) << s.Name;
            if (s.Name == ".rsrc") continue;
            // Content is cut to the size in memory, so padding at the end of a section's file data
            // does not count as a difference.
            EXPECT_EQ(PeView::Content(after, *t), PeView::Content(before, s)) << s.Name;
            if (s.Name == ".reloc") {
                // Compares the directory's distance from the start of its section, not its
                // address. If the section moves from 0x9000 to 0xB000, the directory must move by
                // the same 0x2000.
                EXPECT_EQ(b.Directories[5].first - t->VirtualAddress, a.Directories[5].first - s.VirtualAddress);
                EXPECT_EQ(b.Directories[5].second, a.Directories[5].second);
            } else {
                EXPECT_EQ(t->VirtualAddress, s.VirtualAddress) << s.Name;
                EXPECT_EQ(t->VirtualSize, s.VirtualSize) << s.Name;
            }
        }
        // Ascending, gap-free addresses; file data aligned, inside the file, not overlapping.
        uint64_t next = 0;
        // Kept in 64 bits, like `next`, so that a damaged header with huge values cannot wrap
        // around and pass the checks.
        uint64_t rawEnd = b.SizeOfHeaders;
        for (const auto& s : b.Sections) {
            // Zero means that no section has been seen yet; the first one has no predecessor to
            // follow on from.
            if (next != 0) {
                EXPECT_EQ(s.VirtualAddress, next) << s.Name << " leaves a gap or overlaps";
            }
            // Rounds the section's end up to the next alignment step. With address 0x1000, size
            // 0x1234 and alignment 0x1000 the sum is 0x3233, which gives 0x3000. The cast on the
            // first term makes the whole addition 64-bit.
            next = (static_cast<uint64_t>(s.VirtualAddress) + std::max(s.VirtualSize, s.RawSize) + b.SectionAlignment - 1) /
                   b.SectionAlignment * b.SectionAlignment;
            // A section without file data, such as one for zeroed variables, has no place in the
            // file to check. It still takes up addresses, so `next` is moved on before this line.
            if (s.RawSize == 0) continue;
            EXPECT_EQ(s.RawPointer % b.FileAlignment, 0u) << s.Name;
            EXPECT_EQ(s.RawSize % b.FileAlignment, 0u) << s.Name;
            EXPECT_GE(s.RawPointer, rawEnd) << s.Name;
            rawEnd = s.RawPointer + static_cast<uint64_t>(s.RawSize);
        }
        EXPECT_EQ(b.SizeOfImage, next);
        // The last section's data must end exactly at the end of the file, so leftover bytes such
        // as a dropped signature would show here.
        EXPECT_EQ(rawEnd, after.size()) << "nothing but sections in the file";
        const auto* resources = b.Find(".rsrc");
        ASSERT_NE(resources, nullptr);
        EXPECT_EQ(b.Directories[2].first, resources->VirtualAddress);
        EXPECT_LE(b.Directories[2].second, resources->VirtualSize);
        // A checksum the program had is right again.
        if (a.Checksum != 0) {
            // The checksum field lies 64 bytes into the optional header. Its position is passed
            // along because a PE checksum does not count its own field.
            EXPECT_EQ(b.Checksum, PeChecksum(after, b.Optional + 64));
        } else {
            // Zero means that the program carries no checksum, and the tool must not invent one.
            EXPECT_EQ(b.Checksum, 0u);
        }
    }

    TempDir dir_{"iconmod"};
    // The unchanged bytes of the stub. Tests alter copies and use this as the "before" side of
    // their comparisons.
    std::string stub_;
};

TEST_F(IconToolTest, ChecksumIsTheLinkersOwn) {
    // The linker sets the stub's checksum; the tool's computation must agree with it.
    const PeView view = PeView::Read(stub_);
    // Zero would mean that no checksum was set, and the comparison below would then say nothing
    // about the algorithm.
    ASSERT_NE(view.Checksum, 0u);
    EXPECT_EQ(PeChecksum(stub_, view.Optional + 64), view.Checksum);
}

struct IconSizeCase {
    const char* what;
    // Called in the test body, so the case that reads an icon from disk does so while its own test
    // runs.
    std::function<std::vector<TIconImage>()> images;
};

void PrintTo(const IconSizeCase& c, std::ostream* os) { *os << c.what; }

// Takes the parameter through WithParamInterface because IconToolTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class IconToolSizeTest : public IconToolTest, public ::testing::WithParamInterface<IconSizeCase> {};

// Changes a copy of the stub with the real tool, then looks at the result from several sides: the
// raw headers, the project's own resource reader and, where available, wrestool. A second run on
// the changed program must work as well as the first.
TEST_P(IconToolSizeTest, ReplacesTheMainIconAndKeepsTheRestOfTheProgram) {
    const std::vector<TIconImage> images = GetParam().images();
    const fs::path program = Write("stub.exe", stub_);
    const fs::path icon = Write("new.ico", BuildIconFile(images));
    const ProcessResult r = Tool(program, icon);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("icon group MAINICON"), std::string::npos) << r.out;
    const std::string changed = ReadFileText(program);

    ExpectOnlyResourcesChanged(stub_, changed);
    // The icon reads back as given; the old images are gone; the other resources are unchanged.
    const TPeImage before = Parsed(stub_);
    const TPeImage after = Parsed(changed);
    std::vector<TIconImage> back;
    std::string error;
    ASSERT_TRUE(ReadIconGroup(after.Resources(), Name("MAINICON"), back, error)) << error;
    EXPECT_EQ(back, images);
    size_t iconCount = 0;
    for (const auto& item : after.Resources()) iconCount += item.Type.Id == kResourceIcon ? 1 : 0;
    // As many images as were given means that none of the old ones was left behind without a group
    // using it.
    EXPECT_EQ(iconCount, images.size());
    EXPECT_EQ(WithoutIcons(after.Resources()), WithoutIcons(before.Resources()));
    // The fixed number keeps the comparison above from passing on two empty sets.
    EXPECT_EQ(WithoutIcons(after.Resources()).size(), 2u) << "manifest and version";
    // Nothing is left beside the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
    // Must stay behind the count of the folder's entries, since it writes wrestool.ico into the
    // same folder.
    if (const auto read = WrestoolIcon(program)) {
        EXPECT_EQ(*read, images);
    }

    // Done twice, the second run finds the first one's icon and replaces it alike.
    const fs::path other = Write("other.ico", BuildIconFile({BitmapImage(24, 99)}));
    ASSERT_EQ(Tool(program, other).exitCode, 0);
    const std::string twice = ReadFileText(program);
    // Compared with the original stub and not with the first result, so changes that add up over
    // two runs would be noticed.
    ExpectOnlyResourcesChanged(stub_, twice);
    ASSERT_TRUE(ReadIconGroup(Parsed(twice).Resources(), Name("MAINICON"), back, error)) << error;
    EXPECT_EQ(back, std::vector<TIconImage>{BitmapImage(24, 99)});
}

INSTANTIATE_TEST_SUITE_P(
    Icons, IconToolSizeTest,
    ::testing::Values(
        IconSizeCase{"one small image", [] { return std::vector<TIconImage>{BitmapImage(16, 1)}; }},
        IconSizeCase{"the stub's own icon",
                     [] { return Images(ReadFileText(fs::path(CORVANTIS_SOURCE_DIR) / "resources/yarvstub.ico")); }},
        // Larger than the room behind the resources: the relocation section moves up.
        IconSizeCase{"large images", [] {
                         // The PNG alone has 29 + 300000 bytes, more than 73 pages of 4096 bytes.
                         return std::vector<TIconImage>{PngImage(1, 300000), BitmapImage(128, 2), BitmapImage(64, 3),
                                                        BitmapImage(32, 4), BitmapImage(16, 5)};
                     }}),
    [](const auto& testCase) { return "case" + std::to_string(testCase.index); });

TEST_F(IconToolTest, AProgramWithoutResourcesGetsAResourceSection) {
    const auto player = WindowsStandInPlayer();
    // A missing player fails the test instead of skipping it: SetUp has already found the stub, so
    // the Windows programs were meant to be built.
    ASSERT_TRUE(player.has_value());
    const std::string original = ReadFileText(*player);
    // Guards the premise of the test. A player that had resources would take the path of replacing
    // a section, which other tests cover.
    ASSERT_EQ(PeView::Read(original).Find(".rsrc"), nullptr) << "the stand-in player has no resources";
    const fs::path program = Write("player.exe", original);
    const std::vector<TIconImage> images = {BitmapImage(32, 8), BitmapImage(16, 9)};
    const ProcessResult r = Tool(program, Write("p.ico", BuildIconFile(images)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string changed = ReadFileText(program);

    const PeView a = PeView::Read(original);
    const PeView b = PeView::Read(changed);
    ASSERT_EQ(b.Sections.size(), a.Sections.size() + 1);
    EXPECT_EQ(b.Sections.back().Name, ".rsrc");
    // Compares by position this time: the new section must come last, with the old ones in their
    // old order and at their old addresses.
    for (size_t i = 0; i < a.Sections.size(); ++i) {
        EXPECT_EQ(b.Sections[i].VirtualAddress, a.Sections[i].VirtualAddress);
        EXPECT_EQ(PeView::Content(changed, b.Sections[i]), PeView::Content(original, a.Sections[i]));
    }
    ExpectOnlyResourcesChanged(original, changed);
    std::vector<TIconImage> back;
    std::string error;
    ASSERT_TRUE(ReadIconGroup(Parsed(changed).Resources(), Name("MAINICON"), back, error)) << error;
    EXPECT_EQ(back, images);
    if (const auto read = WrestoolIcon(program)) {
        EXPECT_EQ(*read, images);
    }
}

TEST_F(IconToolTest, ResourcesOfEveryKindSurviveARebuild) {
    // Named and numbered types and names, several languages, empty data: the section is written
    // in the order the system searches and reads back to the same set.
    const TPeImage image = Parsed(stub_);
    // A copy, because `image` is needed unchanged: both calls of Rebuild below start from the same
    // program with a different list.
    std::vector<TResourceItem> resources = image.Resources();
    resources.push_back(Item(10, Name("CONFIG"), 1031, "de"));
    resources.push_back(Item(10, Name("CONFIG"), 1033, "en"));
    resources.push_back(Item(10, Name("ABC"), 0, ""));
    // 12345 bytes is no multiple of 4, so the exact length has to survive any padding between the
    // data of two resources.
    resources.push_back(Item(10, TResourceId::FromId(7), 0, RandomBytes(12345, 3)));
    TResourceItem named = Item(0, Name("ÜBERSICHT"), 0, "named type");
    // Replaces the number 0 given to Item above, which was just a placeholder.
    named.Type = Name("MYTYPE");
    named.CodePage = 1252;
    resources.push_back(named);
    std::string output;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(image.Rebuild(resources, output, notes, error)) << error;
    EXPECT_TRUE(notes.empty());
    // Both sides are sorted because the section is written in search order, while the list here is
    // in the order of the additions.
    EXPECT_EQ(Sorted(Parsed(output).Resources()), Sorted(resources));
    ExpectOnlyResourcesChanged(stub_, output);

    // Two resources with the same type, name and language cannot both be written.
    resources.push_back(Item(10, Name("config"), 1031, "again"));
    // "config" folds to CONFIG and the language is 1031 again, so the new item collides with "de"
    // although its data differs.
    EXPECT_FALSE(image.Rebuild(resources, output, notes, error));
    EXPECT_NE(error.find("two resources"), std::string::npos) << error;
}

TEST_F(IconToolTest, ASignatureIsDroppedAndAChecksumOfZeroStaysZero) {
    // A certificate table at the end of the file, as signing leaves it.
    std::string signedStub = stub_;
    const PeView view = PeView::Read(stub_);
    // Unlike the other directories, the certificate table is located by its offset in the file and
    // not by an address in memory, so the old file size is the right value.
    const uint32_t certificateAt = static_cast<uint32_t>(signedStub.size());
    signedStub += RandomBytes(1024, 5);
    // The directories start 112 bytes into a 64-bit optional header and take 8 bytes each, address
    // before size. Entry 4 is thus at 112 + 32 = 144.
    const size_t securityEntry = view.Optional + 112 + 8 * 4;
    Set32(signedStub, securityEntry, certificateAt);
    Set32(signedStub, securityEntry + 4, 1024);
    // Clears the checksum so that the same run also covers a program without one.
    Set32(signedStub, view.Optional + 64, 0);
    const fs::path program = Write("signed.exe", signedStub);
    const ProcessResult r = Tool(program, Write("s.ico", BuildIconFile({BitmapImage(16, 1)})));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("signature was removed"), std::string::npos) << r.out;
    const std::string changed = ReadFileText(program);
    const PeView after = PeView::Read(changed);
    EXPECT_EQ(after.Directories[4], std::make_pair(0u, 0u));
    EXPECT_EQ(after.Checksum, 0u);
    std::string unsignedStub = stub_;
    // The "before" side needs the zero as well. With the stub's own checksum,
    // ExpectOnlyResourcesChanged would demand a correct one in the result.
    Set32(unsignedStub, view.Optional + 64, 0);
    ExpectOnlyResourcesChanged(unsignedStub, changed);
}

struct RefusalCase {
    const char* what;
    // Receives the stub as an argument because its bytes are read in SetUp, long after the cases
    // were registered.
    std::function<std::string(const std::string& stub)> program;
    std::function<std::string()> icon;
    int exitCode;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class IconToolRefusalTest : public IconToolTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(IconToolRefusalTest, RefusesWithAReasonAndLeavesTheProgramAsItWas) {
    const RefusalCase& c = GetParam();
    // Kept in memory to compare with the file after the run; a refusal must leave it the same to
    // the byte.
    const std::string program = c.program(stub_);
    const fs::path file = Write("target.exe", program);
    const ProcessResult r = Tool(file, Write("icon.ico", c.icon()));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(file), program);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2) << "no file left behind";
}

std::string GoodIcon() { return BuildIconFile({BitmapImage(16, 1)}); }
std::string LargeIcon() { return BuildIconFile({PngImage(1, 300000)}); }

// The exit codes group the reasons: 4 for an unusable icon, 6 for a program whose structure is
// broken, 7 for a sound program that cannot take the change, and 2 for one that is no Windows
// program. "\x7F" stands apart from "ELF" because the E would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconToolRefusalTest,
    ::testing::Values(
        RefusalCase{"icon with an image outside the file", [](const std::string& s) { return s; },
                    [] { return WithEntryField(GoodIcon(), 8, 1u << 20); }, 4, "no usable icon file"},
        RefusalCase{"text that is no icon", [](const std::string& s) { return s; }, [] { return std::string("hello"); }, 4,
                    "is no icon file"},
        RefusalCase{"DOS program", [](const std::string&) { return "MZ" + std::string(200, '\0'); }, GoodIcon, 6,
                    "no valid Windows program: no PE header"},
        RefusalCase{"program cut short", [](const std::string& s) { return s.substr(0, s.size() / 2); }, GoodIcon, 6,
                    "no valid Windows program: section"},
        RefusalCase{"damaged resource directory",
                    [](const std::string& s) {
                        std::string p = s;
                        const PeView v = PeView::Read(s);
                        const auto* r = v.Find(".rsrc");
                        // The directory header takes 16 bytes, and the first entry's target
                        // follows its 4-byte id, hence 16 + 4. The top bit marks a subdirectory
                        // and the other 31 bits are its offset, here close to 2 GB and far outside
                        // the section.
                        Set32(p, r->RawPointer + 16 + 4, 0x80000000u | 0x7FFFFFF0u);  // first type points far away
                        return p;
                    },
                    GoodIcon, 6, "damaged resources"},
        RefusalCase{"archive already appended", [](const std::string& s) { return s + "PK\x05\x06" + std::string(18, '\0'); },
                    GoodIcon, 7, "before anything is appended"},
        RefusalCase{"no room behind the resources",
                    [](const std::string& s) {
                        // Without its relocation directory the last section is just another section,
                        // which must not move.
                        std::string p = s;
                        const PeView v = PeView::Read(s);
                        // Clears address and size of entry 5, the relocations, at 112 + 40 = 152.
                        // The case uses the large icon because the refusal comes up only when the
                        // resources have to grow.
                        Set32(p, v.Optional + 112 + 8 * 5, 0);
                        Set32(p, v.Optional + 112 + 8 * 5 + 4, 0);
                        return p;
                    },
                    LargeIcon, 7, "cannot grow"},
        RefusalCase{"Linux program", [](const std::string&) { return "\x7F" "ELF" + std::string(100, '\0'); }, GoodIcon, 2,
                    "no icon resource"}),
    [](const auto& testCase) {
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

}  // namespace

// The version of a Windows program comes from its version resource, as the about box and the
// comparison of player versions read it.
TEST(WindowsProgramVersion, TheStubCarriesTheBuildVersion) {
    // Stands outside the fixture and so looks for the stub itself, skipping under the same
    // condition.
    const auto stub = WindowsStub();
    if (!stub) GTEST_SKIP() << "no cross-built Windows stub";
    TApplicationInfo info;
    // Stops here on failure, since the numbers below would then have no meaning.
    ASSERT_TRUE(info.ReadFileInfo(stub->string()));
    // The four numbers are compared one by one with the constants this test was built with, so a
    // stub left over from an earlier version fails on the part that differs.
    EXPECT_EQ(info.Major, CORVANTIS_VERSION_MAJOR);
    EXPECT_EQ(info.Minor, CORVANTIS_VERSION_MINOR);
    EXPECT_EQ(info.Release, CORVANTIS_VERSION_RELEASE);
    EXPECT_EQ(info.Build, CORVANTIS_VERSION_BUILD);
    EXPECT_FALSE(info.FileDate.empty());
}
