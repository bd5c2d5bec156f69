// TFrameFile, the File menu's drop-down frame.

#include "generator/fileFrame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "generator/YarvRecentProjects.h"
#include "generator/YarvProjectPaths.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/ProjectNames.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "shared/gui/languageForms.h"
#include "generator/YarvRecentProjectList.h"
#include "texts/GeneratorTextIds.h"

namespace {

// Gives a widget its object name, the key by which code outside the frame finds it, and returns
// the same pointer so that creation and naming fit into one expression. A tag of 0 means no text
// id: neither tag nor caption is set then.
template <typename T>
T* Named(T* widget, const char* name, int tag = 0) {
    widget->setObjectName(QString::fromLatin1(name));
    if (tag != 0) {
        SetControlTag(widget, tag);
        // Decided at compile time because a group box passed here is neither button nor label and
        // has no setText at all; the callers set its title themselves.
        if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) {
            widget->setText(QString::fromStdString(GetLang().GetText(tag)));
        }
    }
    return widget;
}

// A File menu entry: its picture (from the icon theme, the style's own where the theme has none)
// and its caption beside it, placed at the left of the menu column.
QToolButton* MenuItem(QWidget* parent, const char* name, int tag, const char* themeName,
                      QStyle::StandardPixmap fallback) {
    auto* item = Named(new QToolButton(parent), name, tag);
    item->setIcon(QIcon::fromTheme(QString::fromLatin1(themeName), parent->style()->standardIcon(fallback)));
    item->setIconSize(QSize(24, 24));
    item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    item->setAutoRaise(true);
    item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return item;
}

// Drops the characters a filter refuses from what was typed or pasted.
void FilterEdit(QLineEdit* edit, bool (*accept)(char32_t)) {
    // textEdited comes from the user's typing and pasting and not from setText, so names the
    // program puts in are not filtered. The edit is also the connection's context, which ends the
    // connection with it.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, accept](const QString& text) {
        QString kept;
        for (const QChar c : text) {
            // The test runs on single UTF-16 units, so a character stored as two units is judged
            // as two halves.
            if (accept(c.unicode())) kept += c;
        }
        // setText moves the cursor to the end, so text with nothing to drop is left untouched;
        // otherwise the cursor would jump at each keystroke in the middle of a name.
        if (kept != text) {
            // Keeps the corrected text from sending a textChanged of its own.
            const QSignalBlocker blocker(edit);
            edit->setText(kept);
        }
    });
}

bool ProjectNameChar(char32_t c) { return IsProjectNameChar(c); }

}  // namespace

TFrameFile::TFrameFile(QWidget* parent) : QFrame(parent) {
    setObjectName("TFrameFile");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(BuildMenu());

    // Must exist before the three Build calls below, which create their panels as its children.
    PanelMiddle = Named(new QWidget(this), "PanelMiddle");
    auto* middle = new QVBoxLayout(PanelMiddle);
    row->addWidget(PanelMiddle, 1);
    middle->addWidget(BuildRecentList());
    middle->addWidget(BuildCreatePanel());
    middle->addWidget(BuildCopyPanel());

    FilterEdit(EditProjectname, &ProjectNameChar);
    FilterEdit(EditProjectnameCopied, &ProjectNameChar);

    // The panels and the copy form's own buttons; the commands go to the window's controller.
    connect(ImageTextItemOpenLast, &QToolButton::clicked, this, [this] { ShowRecentPanel(); });
    connect(ImageTextItemCreate, &QToolButton::clicked, this, [this] { ShowCreatePanel(); });
    connect(ImageTextItemCopy, &QToolButton::clicked, this, [this] { ShowCopyPanel(); });
    connect(AdvGlowButtonOpenProjectToCopy, &QPushButton::clicked, this, [this] { OpenProjectToCopyClick(); });
    connect(AdvGlowButtonSelectProjectpathCopied, &QPushButton::clicked, this, [this] { SelectProjectpathCopiedClick(); });
    connect(AdvGlowButtonSelectProjectpathCreate, &QPushButton::clicked, this, [this] { SelectProjectpathCreateClick(); });
    connect(CheckBoxIsSubProject, &QCheckBox::toggled, this, [this](bool on) { IsSubProjectToggled(on); });
    // 3 is no panel index, so the frame starts with the middle empty until a menu item picks a
    // panel.
    ShowPanel(3);
}

// Creates the menu column and fills the item fields. The recent, create and copy items are
// connected in the constructor to this frame's own panels; Save, Open, Close and Exit get no
// handler in this frame.
QWidget* TFrameFile::BuildMenu() {
    auto* menu = new QWidget(this);
    menu->setObjectName("AdvVerticalPolyListMenu");
    auto* menuColumn = new QVBoxLayout(menu);
    ImageTextItemSave = MenuItem(menu, "ImageTextItemSave", 1862, "document-save", QStyle::SP_DialogSaveButton);
    ImageTextItemOpen = MenuItem(menu, "ImageTextItemOpen", 1863, "document-open", QStyle::SP_DirOpenIcon);
    ImageTextItemOpenLast =
        MenuItem(menu, "ImageTextItemOpenLast", 1864, "document-open-recent", QStyle::SP_FileDialogDetailedView);
    ImageTextItemClose = MenuItem(menu, "ImageTextItemClose", 1865, "document-close", QStyle::SP_DialogCloseButton);
    ImageTextItemCreate = MenuItem(menu, "ImageTextItemCreate", 1866, "document-new", QStyle::SP_FileIcon);
    ImageTextItemCopy = MenuItem(menu, "ImageTextItemCopy", 1484, "edit-copy", QStyle::SP_FileDialogNewFolder);
    ImageTextItemExit = MenuItem(menu, "ImageTextItemExit", 1868, "application-exit", QStyle::SP_DialogCancelButton);
    for (QToolButton* item : {ImageTextItemSave, ImageTextItemOpen, ImageTextItemOpenLast, ImageTextItemClose,
                              ImageTextItemCreate, ImageTextItemCopy, ImageTextItemExit}) {
        menuColumn->addWidget(item, 0, Qt::AlignLeft);
    }
    menuColumn->addStretch(1);
    // At least 200 pixels, wider where a caption in the current language needs it.
    menu->setMinimumWidth(200);
    // With the Minimum policy the size hint is the lower bound, so a long caption can widen the
    // column but not be squeezed.
    menu->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return menu;
}

QWidget* TFrameFile::BuildRecentList() {
    // Recent projects: heading, entries, splitter.
    AdvVerticalPolyListRecentProjects = Named(new QListWidget(PanelMiddle), "AdvVerticalPolyListRecentProjects");
    // Heading and splitter are permanent: ShowRecentPanel refills with keep = 2, which spares the
    // first item and the last one. With three projects the list holds five items.
    auto* heading = new QListWidgetItem(AdvVerticalPolyListRecentProjects);
    // A click on the heading is told from a click on a project by this tag; project entries carry
    // a path instead.
    heading->setData(kTagRole, 1864);
    heading->setText(QString::fromStdString(GetLang().GetText(GeneratorText::RecentProjects)));
    heading->setFlags(Qt::ItemIsEnabled);
    auto* splitter = new QListWidgetItem(AdvVerticalPolyListRecentProjects);
    splitter->setFlags(Qt::NoItemFlags);
    splitter->setSizeHint(QSize(10, 8));
    return AdvVerticalPolyListRecentProjects;
}

QWidget* TFrameFile::BuildCreatePanel() {
    // New project
    AdvVerticalPolyListCreateProject = Named(new QGroupBox(PanelMiddle), "AdvVerticalPolyListCreateProject", 1610);
    // The field is declared as a plain QWidget, so the cast back to the QGroupBox made just above
    // is needed to reach setTitle.
    static_cast<QGroupBox*>(AdvVerticalPolyListCreateProject)
        ->setTitle(QString::fromStdString(GetLang().GetText(GeneratorText::CreateNewProject)));
    auto* createForm = new QFormLayout(AdvVerticalPolyListCreateProject);
    EditProjectname = Named(new QLineEdit(AdvVerticalPolyListCreateProject), "EditProjectname");
    EditProjectpath = Named(new QLineEdit(AdvVerticalPolyListCreateProject), "EditProjectpath");
    AdvGlowButtonSelectProjectpathCreate =
        Named(new QPushButton("...", AdvVerticalPolyListCreateProject), "AdvGlowButtonSelectProjectpathCreate");
    CheckBoxVideoProject = Named(new QCheckBox(AdvVerticalPolyListCreateProject), "CheckBoxVideoProject", 1970);
    AdvGlowButtonCreate = Named(new QPushButton(AdvVerticalPolyListCreateProject), "AdvGlowButtonCreate", 1900);
    auto* createPath = new QHBoxLayout();
    createPath->addWidget(EditProjectpath, 1);
    createPath->addWidget(AdvGlowButtonSelectProjectpathCreate);
    createForm->addRow(Named(new QLabel(AdvVerticalPolyListCreateProject), "LabelProjectname", 1603), EditProjectname);
    createForm->addRow(Named(new QLabel(AdvVerticalPolyListCreateProject), "LabelProjectpath", 1604), createPath);
    createForm->addRow(CheckBoxVideoProject);
    createForm->addRow(AdvGlowButtonCreate);
    return AdvVerticalPolyListCreateProject;
}

QWidget* TFrameFile::BuildCopyPanel() {
    // Copy of a project
    AdvVerticalPolyListCopyProject = Named(new QWidget(PanelMiddle), "AdvVerticalPolyListCopyProject");
    auto* copyColumn = new QVBoxLayout(AdvVerticalPolyListCopyProject);
    copyColumn->addWidget(Named(new QLabel(AdvVerticalPolyListCopyProject), "ImageTextItemCopyProject", 1857));
    auto* toCopy = Named(new QGroupBox(AdvVerticalPolyListCopyProject), "GroupItemProjectToCopy", 1858);
    toCopy->setTitle(QString::fromStdString(GetLang().GetText(GeneratorText::ProjectToCopy)));
    auto* toCopyColumn = new QVBoxLayout(toCopy);
    // Both labels stay without a text id: ShowProjectToCopy fills them with a project's name and
    // path.
    LabelProjectnameToCopy = Named(new QLabel(toCopy), "LabelProjectnameToCopy");
    LabelProjectpathToCopy = Named(new QLabel(toCopy), "LabelProjectpathToCopy");
    AdvGlowButtonOpenProjectToCopy = Named(new QPushButton(toCopy), "AdvGlowButtonOpenProjectToCopy", 1860);
    toCopyColumn->addWidget(LabelProjectnameToCopy);
    toCopyColumn->addWidget(LabelProjectpathToCopy);
    toCopyColumn->addWidget(AdvGlowButtonOpenProjectToCopy);
    copyColumn->addWidget(toCopy);
    auto* copied = Named(new QGroupBox(AdvVerticalPolyListCopyProject), "GroupItemProjectCopied", 1859);
    copied->setTitle(QString::fromStdString(GetLang().GetText(GeneratorText::NewProjectOfCopy)));
    auto* copiedForm = new QFormLayout(copied);
    EditProjectnameCopied = Named(new QLineEdit(copied), "EditProjectnameCopied");
    EditProjectpathCopied = Named(new QLineEdit(copied), "EditProjectpathCopied");
    AdvGlowButtonSelectProjectpathCopied = Named(new QPushButton("...", copied), "AdvGlowButtonSelectProjectpathCopied");
    CheckBoxIsSubProject = Named(new QCheckBox(copied), "CheckBoxIsSubProject", 1224);
    CheckBoxVideoProjectCopyProj = Named(new QCheckBox(copied), "CheckBoxVideoProjectCopyProj");
    // Not added to the form layout either; hiding it keeps it from appearing unplaced in the
    // corner of the group. ShowPanel still resets its tick.
    CheckBoxVideoProjectCopyProj->hide();
    AdvGlowButtonCreateProjectCopied = Named(new QPushButton(copied), "AdvGlowButtonCreateProjectCopied", 1861);
    auto* copiedPath = new QHBoxLayout();
    copiedPath->addWidget(EditProjectpathCopied, 1);
    copiedPath->addWidget(AdvGlowButtonSelectProjectpathCopied);
    copiedForm->addRow(Named(new QLabel(copied), "LabelProjectnameCopied", 1603), EditProjectnameCopied);
    copiedForm->addRow(Named(new QLabel(copied), "LabelProjectpathCopied", 1604), copiedPath);
    copiedForm->addRow(CheckBoxIsSubProject);
    copiedForm->addRow(AdvGlowButtonCreateProjectCopied);
    copyColumn->addWidget(copied);
    copyColumn->addStretch(1);
    return AdvVerticalPolyListCopyProject;
}

TFrameFile::~TFrameFile() = default;

void TFrameFile::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    emit Shown();
}

// The list is rebuilt before the panel appears, so a showing starts from the entries
// RecentProjectEntries returns at that moment.
void TFrameFile::ShowRecentPanel() {
    FillRecentProjectList(AdvVerticalPolyListRecentProjects, 2, RecentProjectEntries(2));
    ShowPanel(0);
}

// Shows one panel and hides the other two. An n outside 0 to 2 hides all three; n = 1 hides the
// list, shows the create form and hides the copy form. panel_ keeps n as given, and VisiblePanel
// returns it.
void TFrameFile::ShowPanel(int n) {
    // Both video ticks are dropped at every switch, also when the same panel is shown again, so a
    // tick does not carry over to the next project.
    CheckBoxVideoProject->setChecked(false);
    CheckBoxVideoProjectCopyProj->setChecked(false);
    panel_ = n;
    QWidget* panels[] = {AdvVerticalPolyListRecentProjects, AdvVerticalPolyListCreateProject,
                         AdvVerticalPolyListCopyProject};
    for (int i = 0; i < 3; ++i) {
        panels[i]->setVisible(i == n);
        if (i == n) panels[i]->raise();
    }
}

// The name starts empty while the folder gets a suggestion. clear() sends no textEdited, so the
// name filter does not run.
void TFrameFile::ShowCreatePanel() {
    EditProjectname->clear();
    EditProjectpath->setText(QString::fromStdString(SuggestedProjectFolder()));
    ShowPanel(1);
}

void TFrameFile::ShowCopyPanel() {
    EditProjectnameCopied->clear();
    EditProjectpathCopied->setText(QString::fromStdString(SuggestedProjectFolder()));
    // The result is not needed: if no last project can be read, ProjectToCopy keeps what it held
    // and the labels are set from that.
    LoadLastProjectToCopy();
    ShowProjectToCopy(ProjectToCopy);
    ShowPanel(2);
}

// Takes the first line of the list of last opened files, read afresh from the settings. Without
// settings or with an empty list it returns false and leaves ProjectToCopy unchanged.
bool TFrameFile::LoadLastProjectToCopy() {
    TDrellIni* ini = GetDrellIni();
    if (ini == nullptr) return false;
    ini->LastOpenedFiles->Read();
    const TStrings& lines = ini->LastOpenedFiles->GetStrings();
    if (lines.empty()) return false;
    ProjectToCopy.SetEntry(lines.front());
    return true;
}

// The labels stay blank when the path is empty or its file is gone, although the entry itself
// still holds the path. IsSubProjectToggled reads the path label, so a blank label affects it too.
void TFrameFile::ShowProjectToCopy(const TKorpProjectFile& entry) {
    const bool exists = !entry.Path.empty() && FileExists(entry.Path);
    LabelProjectnameToCopy->setText(exists ? QString::fromStdString(entry.Name) : QString());
    LabelProjectpathToCopy->setText(exists ? QString::fromStdString(entry.Path) : QString());
}

void TFrameFile::OpenProjectToCopyClick() {
    TFileDialogRequest request;
    request.InitialFolder = LastProjectFolder();
    request.DefaultExtension = "qrn";
    request.Filter = ProjectFileFilter();
    std::string chosen;
    // A cancel leaves the chosen project and both labels as they were.
    if (!RunOpenFileDialog(request, chosen)) return;
    ProjectToCopy.SetEntry(chosen);
    ShowProjectToCopy(ProjectToCopy);
}

void TFrameFile::SelectProjectpathCopiedClick() {
    // Tries to give the dialog a start folder even when no project was picked. For
    // /work/demo/demo.qrn it opens in /work/demo; if the file is missing, the request names no
    // start folder.
    if (ProjectToCopy.Path.empty()) LoadLastProjectToCopy();
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    if (FileExists(ProjectToCopy.Path)) request.InitialFolder = ExtractFilePath(ProjectToCopy.Path);
    std::string chosen;
    RunSelectFolderDialog(request, chosen);
    // As before: the field takes what the dialog holds, also after a cancel (then its start).
    EditProjectpathCopied->setText(QString::fromStdString(chosen.empty() ? request.InitialFolder : chosen));
}

// Unlike the copy form's dialog, a cancel here leaves the field as it is.
void TFrameFile::SelectProjectpathCreateClick() {
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.InitialFolder = SuggestedProjectFolder();
    std::string chosen;
    if (RunSelectFolderDialog(request, chosen)) EditProjectpath->setText(QString::fromStdString(chosen));
}

void TFrameFile::IsSubProjectToggled(bool checked) {
    if (checked) {
        // A sub project always lies beside its master.
        EditProjectpathCopied->setText(
            QString::fromStdString(IncludeBackslash(ExtractFilePath(LabelProjectpathToCopy->text().toStdString()))));
    }
    // The folder is locked while the box is ticked, since it has to follow the source project.
    // Clearing the tick unlocks it but leaves the derived folder in the field.
    EditProjectpathCopied->setEnabled(!checked);
    AdvGlowButtonSelectProjectpathCopied->setEnabled(!checked);
}
