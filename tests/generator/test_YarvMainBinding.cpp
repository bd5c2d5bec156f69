// The binding table of the generator window's settings pages, run over the table itself: every
// row names a control of its kind that carries the row's text id and a setting of the record;
// every bound setting goes into the form and back unchanged in both directions; the reset puts
// every bound control into the defined state.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <set>
#include <string>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvMainBinding.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "shared/gui/languageForms.h"

using namespace gentest;

namespace {

class BindingTest : public RealWindowFixture {
protected:
    void SetUp() override {
        RealWindowFixture::SetUp();
        OpenRealWindow(5, 2);
    }

    // The record as a fill and a read give it back (viewer addresses, languages, versions in
    // their normal form), so that only the bound settings differ in what follows.
    TQrnConfig NormalRecord() {
        c().Form().FillFormFromConfig();
        c().Form().FillConfigFromForm();
        c().State().Config->LastModifyDate = 0;
        return *c().State().Config;
    }

    testsupport::TempDir temp;
};

std::string Describe(const TQrnConfig& config, const TFormBinding& row) {
    if (const auto* text = std::get_if<std::string TQrnConfig::*>(&row.Field)) return config.**text;
    return config.*std::get<bool TQrnConfig::*>(row.Field) ? "true" : "false";
}

bool SameValue(const TQrnConfig& a, const TQrnConfig& b, const TFormBinding& row) {
    return Describe(a, row) == Describe(b, row);
}

// The record with every bound setting other than in `base`, except those named in `keep`.
TQrnConfig Flipped(const TQrnConfig& base, const std::set<std::string>& keep) {
    TQrnConfig result = base;
    for (const TFormBinding& row : MainFormBindings()) {
        if (!row.HasSetting() || keep.count(row.Setting) != 0) continue;
        if (const auto* text = std::get_if<std::string TQrnConfig::*>(&row.Field)) {
            result.**text = std::string(row.Setting) + " value";
        } else {
            bool& flag = result.*std::get<bool TQrnConfig::*>(row.Field);
            flag = !flag;
        }
    }
    return result;
}

// The element text of a setting in the settings document.
std::string ElementText(const TQrnConfig& config, const std::string& name) {
    std::string xml;
    config.SaveToXml(xml, false);
    const std::string open = "<" + name + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string::npos) return xml.find("<" + name + "/>") != std::string::npos ? "" : "<missing>";
    const std::size_t end = xml.find("</" + name + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

}  // namespace

TEST_F(BindingTest, EveryRowNamesAControlOfItsKindThatCarriesItsTextIdAndASettingOfTheRecord) {
    std::set<std::string> settings;
    std::set<std::string> controls;
    int startFileRules = 0;
    TQrnConfig defaults;
    defaults.SetDefaults();
    for (const TFormBinding& row : MainFormBindings()) {
        if (row.Kind == TBindKind::StartFileRule) {
            ++startFileRules;
            continue;
        }
        SCOPED_TRACE(row.Setting);
        ASSERT_TRUE(row.HasSetting());
        EXPECT_TRUE(settings.insert(row.Setting).second) << "bound twice";
        EXPECT_TRUE(controls.insert(row.Control).second) << "control bound twice: " << row.Control;

        // The row's field is the setting of that name in the settings document.
        const TQrnConfig flipped = Flipped(defaults, {});
        TQrnConfig one = defaults;
        if (const auto* text = std::get_if<std::string TQrnConfig::*>(&row.Field)) {
            one.**text = flipped.**text;
        } else {
            one.*std::get<bool TQrnConfig::*>(row.Field) = flipped.*std::get<bool TQrnConfig::*>(row.Field);
        }
        EXPECT_NE(ElementText(one, row.Setting), ElementText(defaults, row.Setting));
        EXPECT_NE(ElementText(defaults, row.Setting), "<missing>");

        const QString name = QString::fromLatin1(row.Control);
        switch (row.Kind) {
            case TBindKind::Text: {
                auto* edit = v().findChild<QLineEdit*>(name);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(v().findChildren<QWidget*>(name).size(), 1);
                // The text id is the label's beside the field.
                bool labelled = false;
                for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
                    labelled = labelled || ControlTag(label) == row.Tag;
                }
                EXPECT_TRUE(labelled) << "no label with text id " << row.Tag << " beside " << row.Control;
                EXPECT_TRUE(std::holds_alternative<std::string TQrnConfig::*>(row.Field));
                break;
            }
            case TBindKind::Check:
            case TBindKind::CheckSilent: {
                auto* box = v().findChild<QCheckBox*>(name);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(v().findChildren<QWidget*>(name).size(), 1);
                EXPECT_EQ(ControlTag(box), row.Tag);
                EXPECT_TRUE(std::holds_alternative<bool TQrnConfig::*>(row.Field));
                break;
            }
            case TBindKind::RunMode: {
                auto* on = v().findChild<QRadioButton*>(name);
                ASSERT_NE(on, nullptr);
                ASSERT_NE(row.Partner, nullptr);
                auto* off = v().findChild<QRadioButton*>(QString::fromLatin1(row.Partner));
                ASSERT_NE(off, nullptr);
                EXPECT_EQ(ControlTag(on), row.Tag);
                EXPECT_EQ(on->parentWidget(), off->parentWidget());
                EXPECT_TRUE(std::holds_alternative<bool TQrnConfig::*>(row.Field));
                break;
            }
            case TBindKind::StartFileRule:
                break;
        }
    }
    EXPECT_EQ(startFileRules, 1);
}

TEST_F(BindingTest, EveryBoundSettingGoesIntoTheFormAndBackInBothDirections) {
    ASSERT_TRUE(c().Project().CreateProject(temp.path().string(), "Bound"));
    const TQrnConfig base = NormalRecord();

    // The run modes' rules decide over some EXE boxes, so the settings go through in two rounds:
    // with the temporary folder (whose rule disables the RAM disk's boxes) and with the RAM disk
    // (whose rule clears the boxes of the temporary folder).
    const std::set<std::string> temporaryFolderKeeps = {"RegisterDLLOCX", "CompatibilityMode", "AllowDisplayVirtualFiles"};
    const std::set<std::string> ramDiskKeeps = {"ExtractToRamDisk", "ExeDeleteAllFiles", "ExeRunUnprotected"};
    ASSERT_FALSE(base.ExtractToRamDisk == Flipped(base, temporaryFolderKeeps).ExtractToRamDisk);

    std::set<std::string> covered;
    for (const auto* keep : {&temporaryFolderKeeps, &ramDiskKeeps}) {
        const TQrnConfig flipped = Flipped(base, *keep);
        // Each direction over every row: what the form shows is read back into a record that
        // held the other values, so a row missing from the fill or from the read fails.
        for (const auto& [shown, held] : {std::pair{&flipped, &base}, std::pair{&base, &flipped}}) {
            *c().State().Config = *shown;
            c().Form().FillFormFromConfig();
            *c().State().Config = *held;
            c().State().SettingsChanged = false;
            EXPECT_TRUE(c().Form().FillConfigFromForm());
            for (const TFormBinding& row : MainFormBindings()) {
                if (!row.HasSetting()) continue;
                EXPECT_EQ(Describe(*c().State().Config, row), Describe(*shown, row))
                    << row.Setting << " (" << row.Control << ")";
            }
            // Nothing else of the record moved.
            TQrnConfig read = *c().State().Config;
            read.LastModifyDate = 0;
            std::string xmlRead;
            std::string xmlShown;
            read.SaveToXml(xmlRead, false);
            shown->SaveToXml(xmlShown, false);
            EXPECT_EQ(xmlRead, xmlShown);
        }
        for (const TFormBinding& row : MainFormBindings()) {
            if (row.HasSetting() && !SameValue(flipped, base, row)) covered.insert(row.Setting);
        }
    }
    for (const TFormBinding& row : MainFormBindings()) {
        if (!row.HasSetting()) continue;
        EXPECT_EQ(covered.count(row.Setting), 1u) << row.Setting << " never went through changed";
    }
}

TEST_F(BindingTest, ResetPutsEveryBoundControlIntoTheDefinedStateWithoutRunningRules) {
    ASSERT_TRUE(c().Project().CreateProject(temp.path().string(), "Reset"));
    const TQrnConfig base = NormalRecord();
    *c().State().Config = Flipped(base, {"RegisterDLLOCX", "CompatibilityMode", "AllowDisplayVirtualFiles"});
    c().State().Config->EveryFileInItsOwnQrf = true;
    c().Form().FillFormFromConfig();
    ASSERT_TRUE(v().Pdf->TrCheckBoxEveryFileInItsOwnQrf_PDF->isChecked());
    c().State().PendingFormChange = false;

    c().Form().ResetBoundControls();
    for (const TFormBinding& row : MainFormBindings()) {
        SCOPED_TRACE(row.Setting);
        switch (row.Kind) {
            case TBindKind::Text:
                EXPECT_EQ(v().ControlText(row.Control), "");
                break;
            case TBindKind::Check:
            case TBindKind::CheckSilent:
                EXPECT_FALSE(v().ControlChecked(row.Control));
                break;
            case TBindKind::RunMode:
                EXPECT_FALSE(v().ControlChecked(row.Control));
                EXPECT_FALSE(v().ControlChecked(row.Partner));
                break;
            case TBindKind::StartFileRule:
                break;
        }
    }
    for (const char* edit : {"EditOutputname", "EditQrnFilePath", "EditQrnFileCreationDate", "EditQrnFileModifyDate"}) {
        EXPECT_EQ(v().ControlText(edit), "") << edit;
    }
    // The Office permission boxes were cleared without marking their files for a new copy.
    EXPECT_FALSE(c().State().PendingFormChange);
    // The per-type copies of the own-data-file box follow the cleared master.
    EXPECT_FALSE(v().Pdf->TrCheckBoxEveryFileInItsOwnQrf_PDF->isChecked());
    EXPECT_FALSE(v().Flash->TrCheckBoxEveryFileInItsOwnQrf_Flash->isChecked());

    // From the defined state the normal record fills and reads back unchanged.
    TQrnConfig expected = base;
    expected.EveryFileInItsOwnQrf = false;
    *c().State().Config = expected;
    c().Form().FillFormFromConfig();
    EXPECT_FALSE(v().PowerPoint->OwnDataFile->isChecked());
    c().State().SettingsChanged = false;
    c().Form().FillConfigFromForm();
    c().State().Config->LastModifyDate = 0;
    std::string xmlRead;
    std::string xmlExpected;
    c().State().Config->SaveToXml(xmlRead, false);
    expected.SaveToXml(xmlExpected, false);
    EXPECT_EQ(xmlRead, xmlExpected);
}

TEST_F(BindingTest, AControlNameTheWindowDoesNotHaveIsRefused) {
    EXPECT_THROW(v().ControlText("EditNoSuchField"), std::logic_error);
    EXPECT_THROW(v().SetControlChecked("EditProductname", true, false), std::logic_error);
}

// The rules that run during the fill (the own-data-file box's, the run modes', the start file's)
// change boxes of other rows; the table's order makes every box show its own setting in the end.
TEST_F(BindingTest, RulesRunDuringTheFillLeaveEveryBoundSettingAsStored) {
    ASSERT_TRUE(c().Project().CreateProject(temp.path().string(), "Rules"));
    const TQrnConfig base = NormalRecord();
    struct TCase {
        const char* Name;
        std::function<void(TQrnConfig&)> Set;
    };
    const TCase cases[] = {
        {"own data files with the Office extract boxes",
         [](TQrnConfig& k) {
             k.EveryFileInItsOwnQrf = true;
             k.PPTExtractAll = true;
             k.ExcelExtractAll = true;
         }},
        {"RAM disk with its boxes",
         [](TQrnConfig& k) {
             k.ExtractToRamDisk = true;
             k.RegisterDLLOCX = true;
             k.CompatibilityMode = true;
             k.AllowDisplayVirtualFiles = true;
         }},
        // The temporary folder's rule disables the RAM disk's boxes; they still show their settings.
        {"temporary folder with its boxes",
         [](TQrnConfig& k) {
             k.ExtractToRamDisk = false;
             k.ExeDeleteAllFiles = true;
             k.ExeRunUnprotected = true;
             k.RegisterDLLOCX = true;
             k.AllowDisplayVirtualFiles = true;
         }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TQrnConfig stored = base;
        test.Set(stored);
        *c().State().Config = stored;
        c().Form().FillFormFromConfig();
        // The own-data-file rule leaves the Office extract boxes showing their settings, disabled.
        EXPECT_EQ(v().PowerPoint->ExtractAll->isEnabled(), !stored.EveryFileInItsOwnQrf);
        *c().State().Config = base;
        c().Form().FillConfigFromForm();
        for (const TFormBinding& row : MainFormBindings()) {
            if (!row.HasSetting()) continue;
            EXPECT_EQ(Describe(*c().State().Config, row), Describe(stored, row)) << row.Setting;
        }
    }
}
