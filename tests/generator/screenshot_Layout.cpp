// Every page of the main window in English and German, under a virtual X server as a user sees
// it: no text of a label, check box or button may be cut off, and no two of them may overlap.
// A label is cut off when its geometry is smaller than its size hint (for a wrapping label: lower
// than the height its text needs at its width). With CORVANTIS_SCREENSHOT_DIR set, a picture of
// every page is written there for people to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/fileFrame.h"
#include "generator/RibbonPager.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"

using namespace gentest;

namespace {

std::string NameOf(const QWidget* w) {
    std::string name = w->objectName().toStdString();
    if (name.empty()) name = w->metaObject()->className();
    const QWidget* parent = w->parentWidget();
    while (parent != nullptr && parent->objectName().isEmpty()) parent = parent->parentWidget();
    if (parent != nullptr) name += " in " + parent->objectName().toStdString();
    return name;
}

QString TextOfWidget(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->pixmap().isNull() ? label->text() : QString();
    if (auto* tool = qobject_cast<const QToolButton*>(w))
        return tool->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : tool->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    return QString();
}

// The part of the widget that can be seen: inside every parent up to the window, and for a
// widget in a scroll area, the whole scrolled body counts (the user scrolls to it).
bool ShownInWindow(const QWidget* w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

// The text widgets of the window that are cut off or overlap a sibling.
std::vector<std::string> LayoutFaults(QWidget* window) {
    std::vector<std::string> faults;
    std::vector<QWidget*> texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!ShownInWindow(w) || TextOfWidget(w).trimmed().isEmpty()) continue;
        texts.push_back(w);
        const QSize hint = w->sizeHint();
        const auto* label = qobject_cast<const QLabel*>(w);
        if (label != nullptr && label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                faults.push_back(NameOf(w) + " \"" + TextOfWidget(w).toStdString() + "\" cut off: needs height " +
                                 std::to_string(needed) + ", has " + std::to_string(label->height()));
            continue;
        }
        if (w->width() + 1 < hint.width() || w->height() + 1 < hint.height())
            faults.push_back(NameOf(w) + " \"" + TextOfWidget(w).toStdString() + "\" cut off: needs " +
                             std::to_string(hint.width()) + "x" + std::to_string(hint.height()) + ", has " +
                             std::to_string(w->width()) + "x" + std::to_string(w->height()));
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            if (texts[i]->parentWidget() != texts[j]->parentWidget()) continue;
            const QRect common = texts[i]->geometry().intersected(texts[j]->geometry());
            if (common.width() > 1 && common.height() > 1)
                faults.push_back(NameOf(texts[i]) + " and " + NameOf(texts[j]) + " overlap");
        }
    // The captions of form rows stay on one line.
    for (QFormLayout* form : window->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            if (label == nullptr || !ShownInWindow(label) || label->text().isEmpty()) continue;
            if (label->heightForWidth(label->width()) > label->fontMetrics().lineSpacing() * 3 / 2 ||
                (label->wordWrap() && label->width() < label->fontMetrics().horizontalAdvance(label->text())))
                faults.push_back(NameOf(label) + " \"" + label->text().toStdString() + "\" wraps");
        }
    }
    // Rows of a list with check boxes must not overlap either.
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        if (!ShownInWindow(list)) continue;
        for (int r = 0; r + 1 < list->count(); ++r) {
            const QRect a = list->visualItemRect(list->item(r));
            const QRect b = list->visualItemRect(list->item(r + 1));
            if (a.isValid() && b.isValid() && a.intersected(b).height() > 1)
                faults.push_back(NameOf(list) + ": rows " + std::to_string(r) + " and " + std::to_string(r + 1) +
                                 " overlap");
            const int needed = list->sizeHintForRow(r);
            if (a.isValid() && a.height() + 1 < needed)
                faults.push_back(NameOf(list) + ": row " + std::to_string(r) + " cut off");
            // A check box needs room above and below it, or it touches the next row's.
            const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
            if ((list->item(r)->flags() & Qt::ItemIsUserCheckable) && a.isValid() && a.height() < indicator + 4)
                faults.push_back(NameOf(list) + ": the check boxes of rows " + std::to_string(r) + " and " +
                                 std::to_string(r + 1) + " touch");
        }
    }
    return faults;
}

class Layout : public GeneratorFixture {};

TEST_F(Layout, NoTextIsCutOffOnAnyPageInEnglishOrGerman) {
    const char* shots = std::getenv("CORVANTIS_SCREENSHOT_DIR");
    TLanguage german("de", &GeneratorTextTable());
    auto window = MakeWindow();
    TYarvMainController& c = window->Controller();
    c.State().Config = std::make_unique<TQrnConfig>();
    c.State().Config->SetDefaults();
    c.State().ProjectOpen = true;
    c.State().ProjectFile = "/tmp/Show.qrn";
    TQrnFile& pdf = c.State().Files->Add();
    pdf.Filename = "manual.pdf";
    c.Form().FillFormFromConfig();
    window->resize(1100, 760);
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));

    const struct {
        const char* name;
        std::function<void()> show;
    } pages[] = {
        {"intro", [&] {
             c.Project().CloseFileMenu();
             c.Navigator().ShowIntroPage();
         }},
        {"basic", [&] { c.Navigator().ShowBasicPage(); }},
        {"data", [&] { c.Navigator().ShowDataPage(); }},
        {"pdf", [&] { c.Navigator().ShowPdfOptionsPage(); }},
        {"exe", [&] { c.Navigator().ShowExeOptionsPage(); }},
        {"flash", [&] { c.Navigator().ShowFlashOptionsPage(); }},
        {"powerpoint", [&] { c.Navigator().ShowPowerPointOptionsPage(); }},
        {"excel", [&] { c.Navigator().ShowExcelOptionsPage(); }},
        {"pictures", [&] { c.Navigator().ShowPicturesPage(); }},
        {"languages", [&] { c.Navigator().ShowLanguagesPage(); }},
        {"publish", [&] { c.Navigator().ShowPreparePublishPage(); }},
        {"result-cd", [&] {
             c.State().PublishKind = kPublishKindCD;
             c.Publish().ShowPublishResult();
         }},
        {"result-exe", [&] {
             c.State().PublishKind = kPublishKindEXE;
             c.Publish().ShowPublishResult();
         }},
        {"generator-language", [&] { c.Navigator().ShowGeneratorLanguagePage(); }},
        {"help", [&] { c.Navigator().ShowHelpPage(); }},
        {"file-recent", [&] {
             if (!window->FrameFileMain->isVisible()) c.Project().FileButtonClick();
             window->FileFrame->ShowRecentPanel();
         }},
        {"file-create", [&] { window->FileFrame->ShowCreatePanel(); }},
        {"file-copy", [&] { window->FileFrame->ShowCopyPanel(); }},
    };
    const struct {
        TLanguage* language;
        const char* code;
    } languages[] = {{&lang, "en"}, {&german, "de"}};
    // The usual size first, then the smallest the window can be made (it keeps its minimum).
    for (const QSize size : {QSize(1100, 760), QSize(1, 1)})
    for (const auto& [language, code] : languages) {
        SetLang(language);
        c.Languages().TranslateMainWindow();
        window->resize(size);
        WaitUntil([] { return false; }, 60);
        const QString suffix = size.width() > 1 ? QString() : QStringLiteral("-smallest");
        const std::string at = std::to_string(window->width()) + "x" + std::to_string(window->height());
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(page.name) + " in " + code + " at " + at);
            page.show();
            c.State().ProjectOpen = true;
            WaitUntil([] { return false; }, 60);
            for (const std::string& fault : LayoutFaults(window.get())) ADD_FAILURE() << fault;
            if (shots != nullptr)
                window->grab().save(QString::fromLocal8Bit(shots) + "/" + QString::fromLatin1(page.name) + "-" +
                                    QString::fromLatin1(code) + suffix + ".png");
        }
        // Each page of the ribbon.
        TRibbonPager* pager = window->Ribbon->AdvToolBarPagerMain;
        for (QWidget* ribbonPage : {window->Ribbon->AdvPageStart, window->Ribbon->AdvPagePublish, window->Ribbon->AdvPageExtras, window->Ribbon->AdvPageHelp}) {
            SCOPED_TRACE(ribbonPage->objectName().toStdString() + " in " + code + " at " + at);
            pager->SetActivePage(ribbonPage);
            WaitUntil([] { return false; }, 60);
            for (const std::string& fault : LayoutFaults(window.get())) ADD_FAILURE() << fault;
            if (shots != nullptr)
                window->grab().save(QString::fromLocal8Bit(shots) + "/ribbon-" + ribbonPage->objectName() + "-" +
                                    QString::fromLatin1(code) + suffix + ".png");
        }
    }
    SetLang(&lang);
}

}  // namespace
