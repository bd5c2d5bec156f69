// The pictures page, the languages pages, the logging button and its folder menu, the update
// check, the start help and the log window of the generator (offscreen).

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <fstream>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvLanguageChoices.h"
#include "generator/YarvPictureBoxes.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "generator/ZyLogForm.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "generator/starthelpFrm.h"

namespace fs = std::filesystem;
using namespace gentest;

namespace {

// Writes a JPEG of the given size, orange-red with a blue top left quarter. It returns nothing
// because ASSERT_TRUE needs a void function; a failed save ends this helper only, and the calling
// test goes on with the failure recorded.
void WriteJpeg(const fs::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 30));
    // The painter is a temporary that is destroyed at the end of this statement, so painting on
    // the image has ended before it is saved.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPG"));
}

// An icon file holding one Qt-written image per size, in the given order.
QByteArray IconFileOf(const std::vector<int>& sizes) {
    // Qt writes one image per icon file, so each size is saved on its own, taken apart into
    // directory entry and image data, and joined with the others under one new header. The order
    // of the sizes is kept, which lets the tests place the 32 x 32 image first, last or in the
    // middle.
    std::vector<QByteArray> images;
    QByteArray directory;
    for (int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(0, 128, 255));
        QByteArray single;
        QBuffer buffer(&single);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "ICO"));
        // An icon file starts with a 6-byte header, then 16 bytes of directory entry per image. In
        // a file of one image the entry is therefore bytes 6 to 21 and the image data starts at
        // 22.
        directory += single.mid(6, 16);
        images.push_back(single.mid(22));
    }
    // The length is given because the literal holds zero bytes, at which a plain string
    // constructor would stop. These are the reserved word and type 1 for an icon; the image count
    // follows as a low byte and a zero high byte, so up to 255 images fit.
    QByteArray file("\0\0\1\0", 4);
    file += char(sizes.size());
    file += char(0);
    // The first image starts behind the header and all the entries: for the sizes {32, 48} that is
    // 6 + 16 * 2 = 38, and the second starts at 38 plus the length of the first.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Bytes 12 to 15 of an entry hold the position of its image, low byte first. Qt wrote 22
        // there, which fits a file of one image only, so each entry is patched; for the second
        // image the bytes written are 28 to 31 of the directory.
        for (int b = 0; b < 4; ++b) directory[int(i) * 16 + 12 + b] = char((offset >> (8 * b)) & 0xFF);
        offset += quint32(images[i].size());
    }
    file += directory;
    for (const QByteArray& image : images) file += image;
    return file;
}

// A monochrome 32 x 32 icon: a 1-bit bitmap that is all mask, 32 x 64 rows.
QByteArray MonochromeIconFile() {
    // Builds the icon by hand: a 40-byte bitmap header, two palette colours, image rows and mask
    // rows, then the file header and one directory entry in front. Fields left alone stay zero
    // from the fill.
    QByteArray dib(40, '\0');
    auto put32 = [&dib](int at, quint32 v) {
        for (int b = 0; b < 4; ++b) dib[at + b] = char((v >> (8 * b)) & 0xFF);
    };
    put32(0, 40);
    put32(4, 32);
    // In an icon the bitmap height counts the image rows and the mask rows together, so 32 rows
    // are given as 64.
    put32(8, 64);
    dib[12] = 1;   // planes
    dib[14] = 1;   // bits per pixel
    dib += QByteArray("\0\0\0\0\xff\xff\xff\0", 8);  // black, white
    // A row of 32 pixels at 1 bit takes 4 bytes, which needs no padding, so image and mask have
    // 128 bytes each. The bit pattern 01010101 alternates the two palette colours.
    dib += QByteArray(32 * 4, '\x55');                // image rows
    dib += QByteArray(32 * 4, '\0');                  // mask rows: all opaque
    QByteArray file("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[0] = 32;
    entry[1] = 32;
    entry[4] = 1;
    entry[6] = 1;
    // The entry gives the length of the bitmap, low byte first: 40 + 8 + 128 + 128 = 304, which is
    // stored as 0x30, 0x01, 0, 0.
    for (int b = 0; b < 4; ++b) entry[8 + b] = char((quint32(dib.size()) >> (8 * b)) & 0xFF);
    // The data follows the 6-byte header and the single 16-byte entry.
    entry[12] = 22;
    return file + entry + dib;
}

// The file is closed, and with that flushed, when the QFile goes out of scope, so a caller can
// hand the path on at once. As in WriteJpeg, a failed assertion leaves only this helper.
void WriteBytes(const fs::path& file, const QByteArray& bytes) {
    QFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// No format is passed, so Qt finds it from the content; the same helper reads the stored bitmap
// and the stored icon. Bytes that can't be decoded give a null image, whose size of 0 x 0 fails
// the comparisons made with it.
QImage DecodeBytes(const TPictureBytes& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// All text of the log files below the folder.
std::string LogTextIn(const fs::path& folder) {
    // The files are joined in whatever order the directory walk gives, so callers search for a
    // text and don't rely on its position. A folder that does not exist gives an empty string. The
    // tests call CloseLogFile first, so that the lines are in the files when they are read.
    std::string text;
    if (!fs::exists(folder)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) text += testsupport::ReadFileText(entry.path());
    }
    return text;
}

// Fixture with a main window whose controller is driven directly. File dialogs and message boxes
// are answered from the queues dialogs.Answers and boxes.Answers, and what was asked is kept in
// their Shown lists. A file dialog without a queued answer counts as cancelled.
class PagesArea : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        window = MakeWindow();
        // The picture commands are checked through flags in Config, such as ShowSplash and
        // UseCustomIcon, so every test starts with a new one.
        C().State().Config = std::make_unique<TQrnConfig>();
    }
    void TearDown() override {
        // The global log is a plain pointer to an object this fixture owns. It is taken back
        // before the member is destroyed, and the window goes before the base class clears up what
        // it was made with.
        SetLog(nullptr);
        window.reset();
        GeneratorFixture::TearDown();
    }
    TFormYarvMain& V() { return *window; }
    TYarvMainController& C() { return window->Controller(); }

    // A real log writing into the folder.
    void UseLog(const fs::path& folder) {
        // The fixture keeps ownership and SetLog only gets the pointer, which TearDown withdraws.
        // Folder, level and enabled state are set before the log is made global, so the first line
        // written through it already lands in the folder.
        log = std::make_unique<TLog>("HKEY_CURRENT_USER", "\\Software\\Tarnwick\\Test\\Log", "Test", "");
        log->SetLogPath(folder.string());
        log->SetLogLevel(256);
        log->SetEnabled(true);
        SetLog(log.get());
    }

    // Members are destroyed in reverse order, so the log goes before the temporary folder it
    // writes into.
    testsupport::TempDir dir{"pages"};
    std::unique_ptr<TFormYarvMain> window;
    std::unique_ptr<TLog> log;
};

// ---------------------------------------------------------------------------------------------
// Splash picture

TEST_F(PagesArea, JpegSplashIsShownFittedAndStoredAsBmpAtFullSize) {
    WriteJpeg(dir / "big.jpg", 1024, 768);
    // The answer has to be queued before the command runs, since the command asks for the file and
    // uses the reply within the one call.
    dialogs.Answers.push_back((dir / "big.jpg").string());
    C().Pictures().AddSplashPicture();
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].DefaultExtension, "jpg");
    EXPECT_EQ(dialogs.Shown[0].Filter, "JPEG Image File (*.jpg)|*.jpg;*.jpeg");
    // The label keeps the picture at full size and only the label itself is made smaller. The
    // longer side is fitted to 128, so 1024 x 768 becomes 128 x 96, because 768 * 128 / 1024 = 96.
    // Saving can thus still give the full picture.
    EXPECT_EQ(V().Pictures->ImageSplash->pixmap().size(), QSize(1024, 768));
    EXPECT_EQ(V().Pictures->ImageSplash->size(), QSize(128, 96));
    EXPECT_TRUE(C().State().Config->ShowSplash);
    EXPECT_TRUE(C().State().PendingFormChange);
    EXPECT_TRUE(V().Pictures->AdvGlowButtonImageSplash_Add->isHidden());
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageSplash_Remove->isHidden());

    // Through the project database and back into the box of another window, at full size.
    const TPictureBytes bmp = SplashPictureBytes(C().View());
    // Checked with ASSERT because the next lines index into the vector. The two letters BM open
    // every Windows bitmap file, so they show that the JPEG was converted.
    ASSERT_GT(bmp.size(), 2u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    const std::string db = (dir / "p.qrn").string();
    ASSERT_TRUE(CreateProjectDatabase(db));
    TProjectStore database;
    ASSERT_TRUE(database.Open(db, TDbOpenMode::Exclusive));
    ASSERT_TRUE(database.Image(kSplashImageRow).Write(bmp, TPictureForm::Bitmap));
    TPictureBytes back;
    ASSERT_TRUE(database.Image(kSplashImageRow).Read(back, TPictureForm::Bitmap));
    // Closed once the row has been read back; the checks that follow work on the bytes in memory
    // alone.
    database.Close();
    EXPECT_EQ(DecodeBytes(back).size(), QSize(1024, 768));
    auto other = MakeWindow();
    // The empty braces stand for no stored icon, so only the splash box is filled.
    ShowStoredPictures(other->Controller().View(), other->Controller().State(), back, {});
    EXPECT_EQ(other->Pictures->ImageSplash->pixmap().size(), QSize(1024, 768));
    EXPECT_EQ(other->Pictures->ImageSplash->size(), QSize(128, 96));
    EXPECT_TRUE(other->Pictures->AdvGlowButtonImageSplash_Add->isHidden());
}

TEST_F(PagesArea, SmallSplashKeepsItsSizeAndAFullBoxIgnoresAdd) {
    // Both sides are below 128, so nothing has to be fitted. No second answer is queued either:
    // the later Add is recognised as ignored by the number of dialogs staying at 1.
    WriteJpeg(dir / "small.jpg", 64, 48);
    dialogs.Answers.push_back((dir / "small.jpg").string());
    C().Pictures().AddSplashPicture();
    EXPECT_EQ(V().Pictures->ImageSplash->pixmap().size(), QSize(64, 48));
    C().Pictures().AddSplashPicture();  // the box is full: no dialog
    EXPECT_EQ(dialogs.Shown.size(), 1u);
}

TEST_F(PagesArea, SplashThatIsNoJpegIsLoggedAndLeavesAnEmptyBox) {
    UseLog(dir / "log");
    // One file is plain text, the other has the right first bytes of a JPEG but ends after 10 of
    // them. A correct start alone must therefore not be enough. The length is given because of the
    // zero byte in the literal.
    for (const auto& [name, bytes] : {std::pair<std::string, QByteArray>{"text.jpg", "no picture at all"},
                                      {"cut.jpg", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10)}}) {
        WriteBytes(dir / name, bytes);
        dialogs.Answers.push_back((dir / name).string());
        // Set again in every round, so that the check below is about this file and not about what
        // the round before left.
        C().State().Config->ShowSplash = false;
        C().Pictures().AddSplashPicture();
        EXPECT_TRUE(V().Pictures->ImageSplash->pixmap().isNull()) << name;
        EXPECT_FALSE(C().State().Config->ShowSplash) << name;
        EXPECT_FALSE(V().Pictures->AdvGlowButtonImageSplash_Add->isHidden()) << name;
    }
    // A PNG under a .jpg name is no JPEG either.
    QImage png(10, 10, QImage::Format_RGB32);
    png.fill(Qt::red);
    // Qt could decode this file without trouble, so the refusal has to come from the format of the
    // content, not from a failed load or from the file name.
    ASSERT_TRUE(png.save(QString::fromStdString((dir / "png.jpg").string()), "PNG"));
    dialogs.Answers.push_back((dir / "png.jpg").string());
    C().Pictures().AddSplashPicture();
    EXPECT_TRUE(V().Pictures->ImageSplash->pixmap().isNull());
    log->CloseLogFile();
    EXPECT_NE(LogTextIn(dir / "log").find("Error loading image."), std::string::npos);
}

TEST_F(PagesArea, RemoveSplashAsksAndOnlyYesClears) {
    WriteJpeg(dir / "s.jpg", 200, 100);
    dialogs.Answers.push_back((dir / "s.jpg").string());
    C().Pictures().AddSplashPicture();
    // Adding the picture marked the project as changed. The mark is cleared so that the answer No
    // can be shown to leave it unset and the answer Yes to set it.
    C().State().PendingFormChange = false;
    boxes.Answers.push_back(MsgBox::IdNo);
    C().Pictures().RemoveSplashPicture();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Do you really want to delete the image?");
    EXPECT_EQ(boxes.Shown[0].Caption, "Corvantis");
    EXPECT_FALSE(V().Pictures->ImageSplash->pixmap().isNull());
    EXPECT_FALSE(C().State().PendingFormChange);
    boxes.Answers.push_back(MsgBox::IdYes);
    C().Pictures().RemoveSplashPicture();
    EXPECT_TRUE(V().Pictures->ImageSplash->pixmap().isNull());
    EXPECT_FALSE(C().State().Config->ShowSplash);
    EXPECT_TRUE(C().State().PendingFormChange);
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageSplash_Add->isHidden());
    EXPECT_TRUE(SplashPictureBytes(C().View()).empty());  // the next save deletes the row
    // The 200 x 100 picture had shrunk the box to 128 x 64; removing it gives the box its full
    // square back, so the next picture is fitted against 128 again.
    EXPECT_EQ(V().Pictures->ImageSplash->size(), QSize(128, 128));
}

// ---------------------------------------------------------------------------------------------
// Icon

// The 32 x 32 image of an icon file is taken, wherever it stands among the file's images; a file
// without one is refused with a message that names the sizes it holds.
TEST_F(PagesArea, TheIconFilesImageOf32x32IsTaken) {
    const std::string refused =
        "This icon format is not supported. The .ICO file must have a resolution of 32x32 pixel.";
    // Sizes selects the expected outcome. Empty means the file is accepted, "-" means the file
    // holds no readable image and only the basic message appears, and other text is the list the
    // message must contain, in the order of the file.
    const struct {
        const char* Name;
        QByteArray Bytes;
        std::string Sizes;  // empty: accepted
    } cases[] = {
        {"i32.ico", IconFileOf({32}), ""},
        {"i32first.ico", IconFileOf({32, 48}), ""},
        {"i48first.ico", IconFileOf({48, 32}), ""},
        {"all.ico", IconFileOf({256, 48, 32, 16}), ""},
        {"mono.ico", MonochromeIconFile(), ""},
        {"i16.ico", IconFileOf({16}), "16 x 16"},
        {"i48.ico", IconFileOf({256, 48, 16}), "256 x 256, 48 x 48, 16 x 16"},
        {"text.ico", QByteArray("not an icon"), "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool accepted = c.Sizes.empty();
        // Each case gets a window of its own, so an icon accepted in one case is not still in the
        // box in the next. The Config made in SetUp belongs to the other window, hence the new one
        // here.
        auto w = MakeWindow();
        TYarvMainController& ctl = w->Controller();
        ctl.State().Config = std::make_unique<TQrnConfig>();
        // The records of boxes and dialogs are shared by all windows of the test, so they are
        // emptied for the counts of one below to hold per case.
        boxes.Shown.clear();
        dialogs.Shown.clear();
        WriteBytes(dir / c.Name, c.Bytes);
        dialogs.Answers.push_back((dir / c.Name).string());
        ctl.Pictures().AddIconPicture();
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Filter, "Icon File 32*32|*.ico");
        EXPECT_EQ(ctl.State().Config->UseCustomIcon, accepted);
        EXPECT_EQ(w->Pictures->ImageIcon->pixmap().isNull(), !accepted);
        EXPECT_EQ(w->Pictures->AdvGlowButtonImageIcon_Add->isHidden(), accepted);
        if (accepted) {
            EXPECT_TRUE(boxes.Shown.empty());
            EXPECT_EQ(w->Pictures->ImageIcon->pixmap().size(), QSize(32, 32));
            // Stored as an icon file of the 32 x 32 image alone.
            const TPictureBytes icon = IconPictureBytes(ctl.View(), ctl.State());
            // 22 bytes are the header and one directory entry, so a longer result has image data
            // as well. Byte 2 is the type, byte 4 the image count and byte 6 the width: even
            // all.ico with its four images must come out with a count of 1 and a width of 32.
            ASSERT_GT(icon.size(), 22u);
            EXPECT_EQ(icon[2], 1);
            EXPECT_EQ(icon[4], 1);
            EXPECT_EQ(icon[6], 32);
            EXPECT_EQ(DecodeBytes(icon).size(), QSize(32, 32));
        } else {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            if (c.Sizes == "-") {
                EXPECT_EQ(boxes.Shown[0].Text, refused);
            } else {
                // For i48.ico the text lists "256 x 256, 48 x 48, 16 x 16", so the user sees which
                // sizes the file has and which one is needed.
                EXPECT_EQ(boxes.Shown[0].Text, refused + "\r\n\r\nThe file holds images of " + c.Sizes +
                                                   " pixels; one of them must be 32 x 32.");
            }
            EXPECT_TRUE(IconPictureBytes(ctl.View(), ctl.State()).empty());
        }
    }
}

TEST_F(PagesArea, CancelledIconDialogAndRemoveIcon) {
    // Set to true first, because otherwise the check after the cancelled dialog would pass even if
    // the command did not touch the flag.
    C().State().Config->UseCustomIcon = true;
    C().Pictures().AddIconPicture();  // cancelled
    EXPECT_FALSE(C().State().Config->UseCustomIcon);
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageIcon_Add->isHidden());

    WriteBytes(dir / "a.ico", IconFileOf({32}));
    dialogs.Answers.push_back((dir / "a.ico").string());
    C().Pictures().AddIconPicture();
    ASSERT_TRUE(C().State().Config->UseCustomIcon);
    // Stored and shown again after an open.
    auto other = MakeWindow();
    ShowStoredPictures(other->Controller().View(), other->Controller().State(), {}, IconPictureBytes(C().View(), C().State()));
    EXPECT_EQ(other->Pictures->ImageIcon->pixmap().size(), QSize(32, 32));
    // The comparison is byte for byte: showing a stored icon and saving it again must not alter
    // it, however often a project is opened and saved.
    EXPECT_EQ(IconPictureBytes(other->Controller().View(), other->Controller().State()), IconPictureBytes(C().View(), C().State()));

    boxes.Answers.push_back(MsgBox::IdYes);
    C().Pictures().RemoveIconPicture();
    EXPECT_FALSE(C().State().Config->UseCustomIcon);
    EXPECT_TRUE(V().Pictures->ImageIcon->pixmap().isNull());
    EXPECT_TRUE(IconPictureBytes(C().View(), C().State()).empty());
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageIcon_Add->isHidden());
}

// ---------------------------------------------------------------------------------------------
// Publication languages

class Languages : public PagesArea {
protected:
    // The lists belong to the window, so the base set-up has to make it before they can be filled.
    void SetUp() override {
        PagesArea::SetUp();
        C().Window().FillChoiceLists();
    }
    // Gives null for a name that is not in the list. The callers use the result directly, so names
    // must be spelled exactly as the list shows them, accents included.
    QListWidgetItem* Item(const char* name) {
        auto found = V().Languages->CheckListBoxLanguages->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Everything is unchecked first, so afterwards the named languages are the only checked ones.
    // An empty list of names clears all.
    void Check(std::initializer_list<const char*> names) {
        for (int i = 0; i < V().Languages->CheckListBoxLanguages->count(); ++i)
            V().Languages->CheckListBoxLanguages->item(i)->setCheckState(Qt::Unchecked);
        for (const char* name : names) Item(name)->setCheckState(Qt::Checked);
    }
    // A null name selects index -1, which leaves the combo box without a default language.
    void SetDefault(const char* name) {
        V().Languages->ComboBoxDefaultLanguage->setCurrentIndex(name ? V().Languages->ComboBoxDefaultLanguage->findText(name) : -1);
    }
    std::vector<std::string> CheckedNames() {
        // The names come in list order, not in the order they were checked: Svenska and then
        // Polski checked gives Polski, Svenska.
        std::vector<std::string> names;
        for (int i = 0; i < V().Languages->CheckListBoxLanguages->count(); ++i)
            if (V().Languages->CheckListBoxLanguages->item(i)->checkState() == Qt::Checked)
                names.push_back(V().Languages->CheckListBoxLanguages->item(i)->text().toStdString());
        return names;
    }
};

TEST_F(Languages, ListsAreSortedAndCollectGivesCodes) {
    EXPECT_EQ(V().Languages->CheckListBoxLanguages->count(), 21);
    EXPECT_EQ(V().Languages->ComboBoxDefaultLanguage->count(), 21);
    std::string first, list;
    // With nothing checked there is no first language, yet the list is not empty: it falls back to
    // the three codes for English.
    Check({});
    CollectProjectLanguages(C().View(), first, list);
    EXPECT_EQ(first, "");
    EXPECT_EQ(list, "en;us;uk");
    // Checked in an order that differs from the list, so the result shows that the position in the
    // list decides, both for the first code and for the joined codes.
    Check({"Lietuvi\u0173", "Deutsch", "Svenska"});
    CollectProjectLanguages(C().View(), first, list);
    EXPECT_EQ(first, "de");  // list order, which is sorted
    EXPECT_EQ(list, "de;lith;se");
}

// Both lists in the order a reader of the names expects: accented letters among their base
// letters, Latin names first, then Greek, Cyrillic and the ideographs.
TEST_F(Languages, ListsFollowTheCollationOrderNotCodePoints) {
    // Reads through the item model, which list widget and combo box both have, so one function
    // serves both kinds of control.
    const auto entries = [](const QAbstractItemModel* model) {
        std::vector<std::string> names;
        for (int i = 0; i < model->rowCount(); ++i) names.push_back(model->index(i, 0).data().toString().toStdString());
        return names;
    };
    // The first name shows the difference: by code point its accented C would come after every
    // name with a plain Latin first letter, while collation puts it before Dansk.
    const std::vector<std::string> publication = {
        "\u010Ce\u0161tina", "Dansk", "Deutsch", "English", "Espa\u00f1ol", "Fran\u00e7ais", "Italiano",
        "Lietuvi\u0173", "Nederlands", "Norsk", "Polski", "Portugu\u00eas", "Srpski", "Svenska", "T\u00fcrkiye",
        "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438",
        "\u0420\u0443\u0441\u0441\u043A\u0438\u0439", "\u65E5\u672C\u8A9E", "\u7B80\u4F53\u4E2D\u6587",
        "\u7E41\u9AD4\u4E2D\u6587"};
    EXPECT_EQ(entries(V().Languages->CheckListBoxLanguages->model()), publication);
    EXPECT_EQ(entries(V().Languages->ComboBoxDefaultLanguage->model()), publication);
    C().Languages().FillGeneratorLanguageList();
    const std::vector<std::string> generator = {
        "Deutsch", "English", "Lietuvi\u0173", "Portugu\u00eas", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
        "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"};
    EXPECT_EQ(entries(V().GeneratorLanguage->ComboBoxLanguage->model()), generator);
}

TEST_F(Languages, CheckRulesKeepOneLanguageAndTheDefaultAmongThem) {
    // Each row gives the checked names and the default before the rules run and what both must be
    // afterwards. In the row with Svenska and Polski the first checked language is the first in
    // list order, so Polski becomes the default although Svenska is named first.
    const struct {
        std::vector<const char*> Checked;
        const char* Default;
        std::vector<std::string> CheckedAfter;
        std::string DefaultAfter;
    } cases[] = {
        // Nothing checked gives English, which becomes the default.
        {{}, "Deutsch", {"English"}, "English"},
        {{}, nullptr, {"English"}, "English"},
        // A default among the checked languages stays, also when it is not the first.
        {{"Deutsch", "English"}, "English", {"Deutsch", "English"}, "English"},
        {{"Deutsch", "English"}, "Deutsch", {"Deutsch", "English"}, "Deutsch"},
        // English unchecked: the first checked language becomes the default.
        {{"Deutsch"}, "English", {"Deutsch"}, "Deutsch"},
        // No default: the first checked one.
        {{"Svenska", "Polski"}, nullptr, {"Polski", "Svenska"}, "Polski"},
        // Codes are whole codes: "it" (Italiano) is not inside "lith" (Lithuanian).
        {{"Lietuvi\u0173"}, "Italiano", {"Lietuvi\u0173"}, "Lietuvi\u0173"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> names = c.Checked;
        // The rows share one window, so the checks left by the row before are removed first.
        for (int i = 0; i < V().Languages->CheckListBoxLanguages->count(); ++i)
            V().Languages->CheckListBoxLanguages->item(i)->setCheckState(Qt::Unchecked);
        for (const char* name : names) Item(name)->setCheckState(Qt::Checked);
        SetDefault(c.Default);
        // Called directly, because the check marks and the default were set from code, which does
        // not start the rules.
        C().Languages().LanguagesChecked();
        EXPECT_EQ(CheckedNames(), c.CheckedAfter) << (c.Default ? c.Default : "(none)");
        EXPECT_EQ(V().Languages->ComboBoxDefaultLanguage->currentText().toStdString(), c.DefaultAfter)
            << (c.Default ? c.Default : "(none)");
    }
}

TEST_F(Languages, ChosenDefaultIsCheckedAndNothingElseChanges) {
    // The new default is not among the checked languages. The command solves this by checking
    // Svenska as well, and Deutsch stays checked instead of being replaced.
    Check({"Deutsch"});
    SetDefault("Svenska");
    C().Languages().DefaultLanguageChosen();
    EXPECT_EQ(CheckedNames(), (std::vector<std::string>{"Deutsch", "Svenska"}));
    EXPECT_EQ(V().Languages->ComboBoxDefaultLanguage->currentText(), "Svenska");
}

TEST_F(Languages, UserCheckRunsTheRulesButAFillFromSettingsDoesNot) {
    Check({});  // from code (the fill from the settings): no rule runs
    EXPECT_TRUE(CheckedNames().empty());
    Check({"Deutsch", "English"});
    SetDefault("English");
    // The publisher unchecks English with the space key.
    V().Languages->CheckListBoxLanguages->setCurrentItem(Item("English"));
    // The key acts on the current item, which is why English was made current before. It was
    // checked, so the key unchecks it as a user would, and this time the rules run: Deutsch is the
    // only one left and takes over as default.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(V().Languages->CheckListBoxLanguages, &press);
    EXPECT_EQ(CheckedNames(), std::vector<std::string>{"Deutsch"});
    EXPECT_EQ(V().Languages->ComboBoxDefaultLanguage->currentText(), "Deutsch");
}

// ---------------------------------------------------------------------------------------------
// Generator language

TEST_F(PagesArea, GeneratorLanguageChangeStoresItAndAsksForTheRestart) {
    TDrellIni ini;
    // The commands reach the settings through this global pointer, so the test can read from its
    // own object what they stored.
    SetDrellIni(&ini);
    ini.SetLanguage(kLanguageEnglish);
    C().Languages().FillGeneratorLanguageList();
    EXPECT_EQ(V().GeneratorLanguage->ComboBoxLanguage->currentText(), "English");
    // The selection of the first show is no change.
    C().Languages().GeneratorLanguageChosen();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_FALSE(C().State().RestartAfterClose);

    // This flag separates a user's choice from the selection made while the list is filled. Until
    // it is set the command stores nothing and asks nothing; once it is set even an unchanged
    // selection counts, as the last part of the test shows.
    C().State().WindowShown = true;
    V().GeneratorLanguage->ComboBoxLanguage->setCurrentIndex(V().GeneratorLanguage->ComboBoxLanguage->findText("Deutsch"));
    C().Languages().GeneratorLanguageChosen();
    EXPECT_EQ(ini.GetLanguage(), kLanguageGerman);
    EXPECT_EQ(GetLang().GetLanguageId(), kLanguageGerman);
    EXPECT_EQ(C().State().HelpLanguageNumber, "1000");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    // The expected text is looked up after the switch, so the message has to appear in the
    // language just chosen.
    EXPECT_EQ(boxes.Shown[0].Text, GetLang().GetText(1990));
    EXPECT_EQ(boxes.Shown[0].Flags & MsgBox::IconMask, MsgBox::IconInformation);
    EXPECT_TRUE(C().State().RestartAfterClose);

    // The active language chosen again still asks for the restart.
    C().State().RestartAfterClose = false;
    C().Languages().GeneratorLanguageChosen();
    EXPECT_EQ(boxes.Shown.size(), 2u);
    EXPECT_TRUE(C().State().RestartAfterClose);
    // The language was changed in the shared object behind GetLang(), so it is set back before the
    // test ends.
    GetLang().SetLanguage("20000");
}

TEST_F(PagesArea, GeneratorLanguageListFallsBackToEnglish) {
    TDrellIni ini;
    SetDrellIni(&ini);
    ini.SetLanguage(90000);  // a language the generator does not offer
    C().Languages().FillGeneratorLanguageList();
    EXPECT_EQ(V().GeneratorLanguage->ComboBoxLanguage->currentText(), "English");
    // findText gives -1 for a missing entry, so this shows that the list was still filled and only
    // the selection fell back.
    EXPECT_GE(V().GeneratorLanguage->ComboBoxLanguage->findText("Deutsch"), 0);
}

// ---------------------------------------------------------------------------------------------
// Logging button, log folder, update check

TEST_F(PagesArea, LoggingToggleSwitchesOnWithADefaultLevel) {
    UseLog(dir / "log");
    // UseLog leaves the log enabled at level 256. Both are undone, so that switching on has to
    // raise the level from 0 by itself.
    log->SetEnabled(false);
    log->SetLogLevel(0);
    C().Window().ToggleLogging();
    EXPECT_TRUE(log->GetEnabled());
    EXPECT_EQ(log->GetLogLevel(), 256);
    EXPECT_TRUE(V().Ribbon->AdvGlowButtonExtrasLogin->isChecked());
    EXPECT_EQ(V().Ribbon->AdvGlowButtonExtrasLogin->property("LoggingState").toString(), "on");
    C().Window().ToggleLogging();
    EXPECT_FALSE(log->GetEnabled());
    EXPECT_FALSE(V().Ribbon->AdvGlowButtonExtrasLogin->isChecked());
    EXPECT_EQ(V().Ribbon->AdvGlowButtonExtrasLogin->property("LoggingState").toString(), "off");
    // A level that is already set must survive the switch: only 0 is replaced by 256, and 1000
    // stays.
    log->SetLogLevel(1000);
    C().Window().ToggleLogging();
    EXPECT_EQ(log->GetLogLevel(), 1000);
    // The button itself runs the command.
    V().Ribbon->AdvGlowButtonExtrasLogin->click();
    EXPECT_FALSE(log->GetEnabled());
    EXPECT_FALSE(V().Ribbon->AdvGlowButtonExtrasLogin->isChecked());
}

TEST_F(PagesArea, LogFolderChangeWritesTheNextLineInTheNewFolder) {
    const fs::path oldFolder = dir / "old";
    const fs::path newFolder = dir / "new";
    fs::create_directories(newFolder);
    // Only the new folder was created beforehand; the old one is left to the log.
    UseLog(oldFolder);
    GetLog().Info("first line");
    C().Window().ChooseLogFolder();  // cancelled: nothing changes
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Title, "Select path for log files");
    EXPECT_EQ(dialogs.Shown[0].InitialFolder, log->GetLogPath());
    EXPECT_EQ(dialogs.Shown[0].Kind, TFileDialogRequest::TKind::SelectFolder);

    dialogs.Answers.push_back(newFolder.string());
    // Goes through the menu entry, so the connection to the command is tested along with the
    // change itself.
    V().Ribbon->mnuSetLogpath->trigger();
    // The log keeps its folder with a closing slash, whether or not the chosen path had one.
    EXPECT_EQ(log->GetLogPath(), newFolder.string() + "/");
    GetLog().Info("next line");
    log->CloseLogFile();
    const std::string oldText = LogTextIn(oldFolder);
    const std::string newText = LogTextIn(newFolder);
    // The change leaves a notice as a last line in the old folder, so a reader there learns that
    // the log goes on elsewhere. Later lines must be found in the new folder only.
    EXPECT_NE(oldText.find("Restarting Logging in another folder..."), std::string::npos);
    EXPECT_EQ(oldText.find("next line"), std::string::npos);
    EXPECT_NE(newText.find("next line"), std::string::npos);
}

TEST_F(PagesArea, UpdaterBesideTheProgramIsStartedWithCheckNow) {
    UseLog(dir / "log");
    const fs::path folder = dir / "bin";
    fs::create_directories(folder);
    TGeneratorEnvironment env = FastEnvironment();
    // The updater is looked for in the folder of the program file. Pointing that into the
    // temporary folder lets the test decide whether an updater is there; the program file itself
    // is never created.
    env.ProgramFile = (folder / "yarvgenerator").string();
    TFormYarvMain w(env, RecordingFactory());

    // Missing: only the warning line, once per press.
    w.Controller().Window().RunUpdateCheck();
    w.Ribbon->AdvGlowButtonCheckUpdates->click();
    EXPECT_TRUE(shell->Calls().empty());
    log->CloseLogFile();
    const std::string text = LogTextIn(dir / "log");
    std::size_t count = 0;
    // Counts the matches by searching on from one character after the last. The direct call and
    // the button press must leave one warning each, which makes 2.
    for (std::size_t at = text.find("yarv-updater.exe could not be found."); at != std::string::npos;
         at = text.find("yarv-updater.exe could not be found.", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_NE(text.find("WARN"), std::string::npos);
    EXPECT_TRUE(boxes.Shown.empty());

    const fs::path updater = folder / "yarv-updater.exe";
    // The test looks at the recorded calls and not at anything the script does, so the shortest
    // script will do. It appears only now because the first half needs the updater to be absent.
    testsupport::WriteFileText(updater, "#!/bin/sh\nexit 0\n");
    fs::permissions(updater, fs::perms::owner_all, fs::perm_options::add);
    w.Ribbon->AdvGlowButtonCheckUpdates->click();
    w.Ribbon->AdvGlowButtonCheckUpdates->click();  // each press starts another one
    const auto calls = shell->Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.Kind, TShellCall::TKind::Start);
        EXPECT_EQ(call.Request.Program, updater.string());
        EXPECT_EQ(call.Request.Arguments, TStrings{"/checknow"});
        // Appending an empty name gives the folder a closing separator, and paths with and without
        // one compare as different. The working folder must therefore end in a separator;
        // normalising removes other differences in spelling.
        EXPECT_EQ(fs::path(call.Request.WorkingFolder).lexically_normal(), (folder / "").lexically_normal());
        EXPECT_EQ(call.Request.ShowMode, SW_SHOWNORMAL);
    }
}

// ---------------------------------------------------------------------------------------------
// Start help and log window

class StartHelp : public GeneratorFixture {};

TEST_F(StartHelp, TopicButtonsOpenTheHelpAddresses) {
    TFormStartHelp help(QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(help.size(), QSize(584, 718));
    EXPECT_EQ(help.HelpLanguageNumber, "2000");
    // A fixed version keeps the expected addresses independent of the version the program was
    // built with.
    help.HelpVersionText = "5.0";
    const std::string base = GetHelpBaseAddress();
    // The topic addresses are put together from base, version, help language and page, so the PDF
    // button gives the base followed by 5.0/generator/help2000/index.html?convert_pdf.htm. The
    // last three buttons lead to addresses that have neither version nor language in them.
    const struct {
        QPushButton* Button;
        std::string Target;
    } links[] = {
        {help.JvTransparentButtonQuickStart, base + "5.0/generator/help2000/index.html?video_tutorial.htm"},
        {help.JvTransparentButtonWhichFiles, base + "5.0/generator/help2000/index.html?supported_file_types.htm"},
        {help.JvTransparentButtonBootableCD, base + "5.0/generator/help2000/index.html?howto_makecd.htm"},
        {help.JvTransparentButtonConvertWord, base + "5.0/generator/help2000/index.html?convert_officedocuments.htm"},
        {help.JvTransparentButtonConvertPDF, base + "5.0/generator/help2000/index.html?convert_pdf.htm"},
        {help.JvTransparentButtonConvertPPT, base + "5.0/generator/help2000/index.html?convert_ppt.htm"},
        {help.JvTransparentButtonDistributeNetwork, base + "5.0/generator/help2000/index.html?howto_network.htm"},
        {help.JvTransparentButtonCheckForUpdates, GetUpdateInfoAddress()},
        {help.JvTransparentButtonKnowledgeBase, GetKnowledgeBaseAddress()},
        {help.JvTransparentButtonHomepage, GetProductWebAddress()},
    };
    for (const auto& link : links) {
        // Emptied before each click, so that exactly one call is left and it belongs to this
        // button.
        shell->ClearCalls();
        link.Button->click();
        const auto calls = shell->Calls();
        ASSERT_EQ(calls.size(), 1u) << link.Button->objectName().toStdString();
        EXPECT_EQ(calls[0].Kind, TShellCall::TKind::Open);
        EXPECT_EQ(calls[0].Target, link.Target) << link.Button->objectName().toStdString();
    }
    EXPECT_EQ(help.JvTransparentButtonQuickStart->text(), "Quick Introduction");
    EXPECT_EQ(help.LabelYourVersionIs->text().toStdString(), "Your version is " + help.FullVersionText);
}

TEST_F(StartHelp, GermanUsesHelpLanguage1000) {
    // Set before the form is made, so the form has to take both its button texts and its help
    // number from the active language. German turns help2000 into help1000.
    lang.SetLanguage("10000");
    TFormStartHelp help(QCoreApplication::applicationFilePath().toStdString());
    help.HelpVersionText = "5.0";
    EXPECT_EQ(help.TopicAddress("convert_pdf.htm"),
              GetHelpBaseAddress() + "5.0/generator/help1000/index.html?convert_pdf.htm");
    EXPECT_EQ(help.ButtonClose->text().toStdString(), lang.GetText(1005));
    lang.SetLanguage("20000");
}

TEST_F(StartHelp, TickedBoxKeepsTheWindowAwayAtTheNextStart) {
    TDrellIni ini;
    SetDrellIni(&ini);
    ini.ShowHelpAtStart->SetBoolean(true);
    {
        // The form is closed and shown again, which works because closing only hides it. The first
        // round without the tick must leave the setting true, so the false after the second comes
        // from the tick alone.
        TFormStartHelp help("");
        help.show();
        help.ButtonClose->click();  // unticked: unchanged
        EXPECT_TRUE(ini.ShowHelpAtStart->GetBoolean());
        help.show();
        help.TrCheckBoxDoNotDisplay->setChecked(true);
        help.ButtonClose->click();
        EXPECT_FALSE(help.isVisible());
    }
    EXPECT_FALSE(ini.ShowHelpAtStart->GetBoolean());
    // A second settings object does not share the memory of the first, so reading false from it
    // shows that the choice was stored and will hold at the next start.
    TDrellIni fresh;
    EXPECT_FALSE(fresh.ShowHelpAtStart->GetBoolean());
}

TEST_F(StartHelp, StartUpMakesTheStartHelpAndAnEmptyHiddenLogWindow) {
    auto window = MakeWindow();
    window->Controller().Window().CreateSecondaryWindows();
    ASSERT_NE(window->StartHelpWindow(), nullptr);
    // The cast gives null if the window is of another type, and the ASSERT then ends the test
    // before the pointer is used.
    auto* logWindow = qobject_cast<TFormZyLog*>(window->LogWindow());
    ASSERT_NE(logWindow, nullptr);
    EXPECT_FALSE(logWindow->isVisible());
    EXPECT_EQ(logWindow->windowTitle(), "Log");
    EXPECT_TRUE(logWindow->mLog->toPlainText().isEmpty());
    EXPECT_TRUE(logWindow->mLog->isReadOnly());
}

}  // namespace
