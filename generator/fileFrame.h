#pragma once
// TFrameFile: the File menu, the drop-down frame under the ribbon's File button (embedded in
// the main window's FrameFileMain). Left the menu items (Save, Open, recent projects, Close,
// Create, Copy, Exit); right one of three panels: the recent projects, the form for a new
// project or the form for copying a project. The frame only shows and collects; the commands
// of its items and buttons belong to the window's controller, which takes their events by name.

#include <QFrame>

#include <memory>
#include <string>

#include "generator/YarvRecentProjects.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

class TFrameFile : public QFrame {
    Q_OBJECT

public:
    explicit TFrameFile(QWidget* parent);
    ~TFrameFile() override;

    // Menu items
    QListWidget* AdvVerticalPolyListMenu = nullptr;
    QToolButton* ImageTextItemSave = nullptr;
    QToolButton* ImageTextItemOpen = nullptr;
    QToolButton* ImageTextItemOpenLast = nullptr;
    QToolButton* ImageTextItemClose = nullptr;
    QToolButton* ImageTextItemCreate = nullptr;
    QToolButton* ImageTextItemCopy = nullptr;
    QToolButton* ImageTextItemExit = nullptr;

    QWidget* PanelMiddle = nullptr;
    // Recent projects: heading item, the entries, splitter item.
    QListWidget* AdvVerticalPolyListRecentProjects = nullptr;
    // New project
    QWidget* AdvVerticalPolyListCreateProject = nullptr;
    QLineEdit* EditProjectname = nullptr;
    QLineEdit* EditProjectpath = nullptr;
    QPushButton* AdvGlowButtonSelectProjectpathCreate = nullptr;
    QCheckBox* CheckBoxVideoProject = nullptr;
    QPushButton* AdvGlowButtonCreate = nullptr;
    // Copy of a project
    QWidget* AdvVerticalPolyListCopyProject = nullptr;
    QLabel* LabelProjectnameToCopy = nullptr;
    QLabel* LabelProjectpathToCopy = nullptr;
    QPushButton* AdvGlowButtonOpenProjectToCopy = nullptr;
    QLineEdit* EditProjectnameCopied = nullptr;
    QLineEdit* EditProjectpathCopied = nullptr;
    QPushButton* AdvGlowButtonSelectProjectpathCopied = nullptr;
    QCheckBox* CheckBoxIsSubProject = nullptr;
    QCheckBox* CheckBoxVideoProjectCopyProj = nullptr;  // never visible
    QPushButton* AdvGlowButtonCreateProjectCopied = nullptr;

    // The project the copy panel proposes.
    TKorpProjectFile ProjectToCopy;

    void ShowRecentPanel();
    void ShowCreatePanel();
    void ShowCopyPanel();
    // 0 recent, 1 create, 2 copy, 3 none.
    void ShowPanel(int n);
    int VisiblePanel() const { return panel_; }
    bool LoadLastProjectToCopy();
    void ShowProjectToCopy(const TKorpProjectFile& entry);

    // Handlers
    void OpenProjectToCopyClick();
    void SelectProjectpathCopiedClick();
    void SelectProjectpathCreateClick();
    void IsSubProjectToggled(bool checked);

signals:
    // The frame was shown (the File menu opened).
    void Shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The menu column and the three panels of the middle (recent list, new project, copy).
    QWidget* BuildMenu();
    QWidget* BuildRecentList();
    QWidget* BuildCreatePanel();
    QWidget* BuildCopyPanel();

    int panel_ = 3;
};
