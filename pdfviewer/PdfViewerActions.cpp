// The viewer control's actions, menus, bars and panes, and the icons of its commands.

#include "pdfviewer/PdfViewerControl.h"

#include <poppler-qt6.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHash>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <initializer_list>
#include <stdexcept>

#include "pdfviewer/PdfCommandIcons.h"
#include "pdfviewer/PdfViewerPanes.h"

namespace {

// The fixed zoom commands (percent).
const int kZoomCommands[] = {25, 50, 75, 100, 150, 200, 400, 800, 1200, 1600, 2400, 3200, 6400};

}  // namespace

// Makes the action of one command and registers it under the command's id. The command is looked
// up first, so a misspelled name throws before an action is made or a map is touched. The handler
// never runs directly: the triggered signal goes through a check of the command's state, and of
// the document when needsDocument is set.
QAction* TPdfViewerControl::AddCommandAction(const char* command, const QString& text, const QKeySequence& key,
                                             std::function<void()> handler, bool needsDocument) {
    const int id = TPdfCommandModel::FindCommand(command);
    if (id < 0) throw std::logic_error(std::string("Viewer action without a command: ") + command);
    auto* action = new QAction(text, this);
    // The name comes from the command, so a second action of the same command gets the same object
    // name. Callers that need to tell such actions apart rename them afterwards, as
    // BuildFindActions does.
    action->setObjectName(QStringLiteral("act") + QString::fromLatin1(command));
    action->setProperty("command", QString::fromLatin1(command));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Only actions with a key get an entry. The map holds a list, because an action may have
        // several keys (see ZoomIn).
        shortcuts_.insert(action, {key});
    }
    // Added to the control itself, so its shortcut works whether or not a bar or the menu
    // bar showing it is visible; a disabled action's shortcut never fires.
    addAction(action);
    action->setIcon(PdfCommandIcon(QString::fromLatin1(command)));
    // The command is copied into a string the lambda owns. The pointer may die right after this
    // call: BuildZoomActions passes the c_str() of a string local to its loop.
    const std::string name = command;
    connect(action, &QAction::triggered, this, [this, name, handler, needsDocument] {
        // Checked again: nothing runs for an Offline command, whatever reached the action.
        if (!model_.IsOnline(name) || (needsDocument && !document_)) return;
        handler();
    });
    // A command may have several actions, kept in the order they were made. BuildFindActions
    // relies on that order when it takes the last one, and so does the Edit menu, which lists them
    // all.
    actions_[id].append(action);
    needsDocument_.insert(action, needsDocument);
    return action;
}

// A tool is a command action without a key whose handler gives the tool and the markup kind to the
// view. It therefore passes the same online and document checks as every other command action.
QAction* TPdfViewerControl::AddToolAction(const char* command, const QString& text, TPdfTool tool,
                                          TPdfMarkupKind markup) {
    QAction* action = AddCommandAction(command, text, QKeySequence(), [this, tool, markup] { view_->SetTool(tool, markup); });
    action->setCheckable(true);
    // toolGroup_ must exist by now, which is why BuildActions makes it first. The group is
    // exclusive, so checking one tool unchecks the one before.
    toolGroup_->addAction(action);
    tools_.insert(action, {tool, markup});
    return action;
}

// Makes a submenu that is itself a command. Its menuAction is registered like an ordinary action,
// so the submenu as a whole can follow the state of its command, apart from the states of its
// entries.
QMenu* TPdfViewerControl::AddCommandMenu(QMenu* parent, const char* command, const QString& title) {
    QMenu* menu = parent->addMenu(title);
    const int id = TPdfCommandModel::FindCommand(command);
    if (id < 0) throw std::logic_error(std::string("Viewer menu without a command: ") + command);
    menu->menuAction()->setProperty("command", QString::fromLatin1(command));
    menu->setObjectName(QStringLiteral("mnu") + QString::fromLatin1(command));
    actions_[id].append(menu->menuAction());
    // The submenu itself needs no document; the entries inside carry their own requirement.
    needsDocument_.insert(menu->menuAction(), false);
    return menu;
}

// Ties a widget that is no QAction, such as an edit box in a bar, to a command id. This is only a
// record: the bar goes on owning the widget, and the widget's signal handlers must check the
// command themselves.
void TPdfViewerControl::BindWidget(const char* command, QWidget* widget) {
    bindings_.push_back({TPdfCommandModel::FindCommand(command), widget});
}

// Has to run before BuildMenus and BuildBars, which fetch the actions by command name instead of
// making them. Among the groups below the order is free, as none of them uses another group's
// actions while building.
void TPdfViewerControl::BuildActions() {
    toolGroup_ = new QActionGroup(this);
    toolGroup_->setExclusive(true);
    BuildSelectionActions();
    BuildToolActions();
    BuildCommentActions();
    BuildFindActions();
    BuildNavigationActions();
    BuildZoomActions();
    BuildPaneActions();
}

// Print, selection and copy.
void TPdfViewerControl::BuildSelectionActions() {
    AddCommandAction("Print", tr("&Print..."), QKeySequence::Print, [this] { Print(); });
    // The number given to CopySelection picks the format: 0 for plain text, 1 for formatted text,
    // 2 for rich content. Copy and CopyAsPlainText do the same thing but are separate commands, so
    // each has its own state in the model.
    AddCommandAction("Copy", tr("&Copy"), QKeySequence::Copy, [this] { CopySelection(0); });
    AddCommandAction("CopyAsPlainText", tr("Copy as Plain Text"), QKeySequence(), [this] { CopySelection(0); });
    AddCommandAction("CopyAsFormattedText", tr("Copy as Formatted Text"), QKeySequence(), [this] { CopySelection(1); });
    AddCommandAction("CopyAsRichContent", tr("Copy as Rich Content"), QKeySequence(), [this] { CopySelection(2); });
    // Selects the text of the current page only, not of the whole document.
    AddCommandAction("SelectAll", tr("Select &All"), QKeySequence::SelectAll,
                     [this] { view_->SelectAllOnPage(view_->CurrentPage()); });
    AddCommandAction("Snapshot.SelectEntirePage", tr("Select Entire Page"), QKeySequence(), [this] {
        const int page = view_->CurrentPage();
        // The rectangle starts at the page's top left corner and has the page's size in points, so
        // an A4 page gives about 595 by 842. A negative page means there is no current page, and
        // then nothing is copied.
        if (page >= 0) SnapshotToClipboard(page, QRectF(QPointF(0, 0), document_->page(page)->pageSizeF()));
    });
}

// The mouse tools, one checked at a time.
void TPdfViewerControl::BuildToolActions() {
    // The hand starts as the checked tool. setChecked emits toggled and not triggered, so the
    // handler does not run here and SetTool is not called; the view has to start with the hand
    // tool by itself for the two to agree.
    AddToolAction("HandTool", tr("&Hand Tool"), TPdfTool::Hand)->setChecked(true);
    AddToolAction("SelectTool", tr("&Select Text Tool"), TPdfTool::Select);
    AddToolAction("SnapshotTool", tr("S&napshot Tool"), TPdfTool::Snapshot);
    AddToolAction("ZoomInTool", tr("Zoom In Tool"), TPdfTool::ZoomIn);
    AddToolAction("ZoomOutTool", tr("Zoom Out Tool"), TPdfTool::ZoomOut);
    AddToolAction("LoupeTool", tr("Loupe Tool"), TPdfTool::Loupe);
    AddToolAction("PanAndZoomTool", tr("Pan and Zoom Tool"), TPdfTool::PanAndZoom);
    // From here to the stamp the tool is the same, TPdfTool::Markup, and only the kind tells the
    // actions apart.
    AddToolAction("HighlightTextTool", tr("Highlight Text"), TPdfTool::Markup, TPdfMarkupKind::Highlight);
    AddToolAction("UnderlineTextTool", tr("Underline Text"), TPdfTool::Markup, TPdfMarkupKind::Underline);
    AddToolAction("CrossOutTextTool", tr("Cross Out Text"), TPdfTool::Markup, TPdfMarkupKind::CrossOut);
    AddToolAction("StickyNoteTool", tr("Sticky Note"), TPdfTool::Markup, TPdfMarkupKind::StickyNote);
    AddToolAction("TypewriterTool", tr("Typewriter"), TPdfTool::Markup, TPdfMarkupKind::Typewriter);
    AddToolAction("TextBoxTool", tr("Text Box"), TPdfTool::Markup, TPdfMarkupKind::TextBox);
    AddToolAction("CalloutTool", tr("Callout"), TPdfTool::Markup, TPdfMarkupKind::Callout);
    AddToolAction("LineTool", tr("Line"), TPdfTool::Markup, TPdfMarkupKind::Line);
    AddToolAction("ArrowTool", tr("Arrow"), TPdfTool::Markup, TPdfMarkupKind::Arrow);
    AddToolAction("RectangleTool", tr("Rectangle"), TPdfTool::Markup, TPdfMarkupKind::Rectangle);
    AddToolAction("OvalTool", tr("Oval"), TPdfTool::Markup, TPdfMarkupKind::Oval);
    AddToolAction("PolygonTool", tr("Polygon"), TPdfTool::Markup, TPdfMarkupKind::Polygon);
    AddToolAction("PolyLineTool", tr("Polygonal Line"), TPdfTool::Markup, TPdfMarkupKind::PolyLine);
    AddToolAction("CloudTool", tr("Cloud"), TPdfTool::Markup, TPdfMarkupKind::Cloud);
    AddToolAction("PencilTool", tr("Pencil"), TPdfTool::Markup, TPdfMarkupKind::Pencil);
    AddToolAction("StampTool", tr("Stamp"), TPdfTool::Markup, TPdfMarkupKind::Stamp);
    // The eraser is a tool of its own and not a markup kind, although the menu and the bar list it
    // with the markup tools.
    AddToolAction("EraserTool", tr("Eraser"), TPdfTool::Eraser);
}

// Comments.
void TPdfViewerControl::BuildCommentActions() {
    AddCommandAction("Delete", tr("&Delete Comment"), QKeySequence::Delete, [this] { DeleteSelected(); });
    AddCommandAction("Undo", tr("&Undo Comment"), QKeySequence::Undo, [this] { UndoMarkup(); });
    AddCommandAction("AnnotProperties", tr("Comment &Text..."), QKeySequence(), [this] { EditSelectedAnnotation(); });
    // The flag tells the two note commands apart: true for the one that works on the selected
    // text.
    AddCommandAction("AddNote", tr("Add Note"), QKeySequence(), [this] { AddNoteCommand(false); });
    AddCommandAction("AddNoteToSelText", tr("Add Note to Selected Text"), QKeySequence(), [this] { AddNoteCommand(true); });
}

// Find, its options and its Cancel (Esc).
void TPdfViewerControl::BuildFindActions() {
    // Goes to the find box when it can be seen, and otherwise opens the search pane if that
    // command is online. The find box and the bar are made later by BuildBars; that is fine
    // because the lambda reads them only when it is triggered.
    AddCommandAction("Find", tr("&Find..."), QKeySequence::Find, [this] {
        if (findEdit_->isVisibleTo(this) && bars_.value("Find")->isVisible()) {
            findEdit_->setFocus();
            findEdit_->selectAll();
        } else if (Online("ToggleSearchPane")) {
            // The pane is made visible through the model, as a view item, and not by showing its
            // dock here.
            model_.SetVisible(FindPdfViewItem("Search"), -1, true);
            // SearchPane() builds the pane's contents when they are not there yet, so this also
            // works the first time the pane is opened.
            SearchPane()->Edit()->setFocus();
        }
    });
    // Find, Find Next and Find Previous share the command "Find", so one state governs all three.
    // The new object name replaces "actFind", which all three would otherwise have; BuildBars
    // picks its two buttons by these names.
    AddCommandAction("Find", tr("Find &Next"), QKeySequence::FindNext, [this] { FindStep(1); })
        ->setObjectName(QStringLiteral("actFindNext"));
    // The last action of the command is the one just made, so this line must directly follow its
    // AddCommandAction. It replaces the icon of "Find" that was set there.
    Actions("Find").last()->setIcon(PdfCommandIcon(QStringLiteral("FindNext")));
    AddCommandAction("Find", tr("Find &Previous"), QKeySequence::FindPrevious, [this] { FindStep(-1); })
        ->setObjectName(QStringLiteral("actFindPrevious"));
    Actions("Find").last()->setIcon(PdfCommandIcon(QStringLiteral("FindPrevious")));
    // The handler is empty because triggering a checkable action already flips its check mark, and
    // the check mark is the option.
    QAction* caseAction = AddCommandAction("FindCaseSensitive", tr("Match Ca&se"), QKeySequence(), [] {});
    caseAction->setCheckable(true);
    QAction* wordsAction = AddCommandAction("FindWholeWords", tr("&Whole Words Only"), QKeySequence(), [] {});
    wordsAction->setCheckable(true);
    // Esc stops a running search; the action is enabled only while one runs.
    cancelFind_ = new QAction(tr("Cancel Search"), this);
    // This action belongs to no command: it is not in actions_, and the check in AddCommandAction
    // does not apply to it. Its enabled state alone decides whether Esc does anything here.
    cancelFind_->setObjectName(QStringLiteral("actCancelFind"));
    cancelFind_->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc counts only while the focus is in the control or one of its children, so other parts of
    // the same window keep their own use of the key.
    cancelFind_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    cancelFind_->setEnabled(false);
    addAction(cancelFind_);
    connect(cancelFind_, &QAction::triggered, this, [this] { CancelFind(); });
}

// Pages and the view history.
void TPdfViewerControl::BuildNavigationActions() {
    // Pages are counted from 0 in the code and from 1 in what the user sees.
    AddCommandAction("FirstPage", tr("&First Page"), QKeySequence(Qt::Key_Home), [this] { JumpTo(0); });
    // The facing layout shows two pages side by side, so a step there is two pages: from page
    // index 6 it goes to 4, in the other layouts to 5. NextPage mirrors this.
    AddCommandAction("PrevPage", tr("&Previous Page"), QKeySequence(Qt::Key_Left),
                     [this] { view_->GoToPage(view_->CurrentPage() - (view_->Layout() == TPdfPageLayout::Facing ? 2 : 1)); });
    AddCommandAction("NextPage", tr("&Next Page"), QKeySequence(Qt::Key_Right),
                     [this] { view_->GoToPage(view_->CurrentPage() + (view_->Layout() == TPdfPageLayout::Facing ? 2 : 1)); });
    // With 12 pages this jumps to index 11.
    AddCommandAction("LastPage", tr("&Last Page"), QKeySequence(Qt::Key_End), [this] { JumpTo(view_->PageCount() - 1); });
    // Only puts the focus into the page box with its text selected, ready to be typed over. The
    // jump happens when Enter is pressed there (see BuildBars).
    AddCommandAction("GoToPage", tr("&Go to Page..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] {
        pageEdit_->setFocus();
        pageEdit_->selectAll();
    });
    AddCommandAction("GoBack", tr("Previous &View"), QKeySequence(Qt::ALT | Qt::Key_Left), [this] { GoHistory(-1); });
    AddCommandAction("GoForward", tr("Next V&iew"), QKeySequence(Qt::ALT | Qt::Key_Right), [this] { GoHistory(1); });
    // The two document view commands walk the same history as GoBack and GoForward. They are
    // commands of their own, so they can be switched separately, and they have no keys.
    AddCommandAction("GoBackDoc", tr("Previous Document View"), QKeySequence(), [this] { GoHistory(-1); });
    AddCommandAction("GoForwardDoc", tr("Next Document View"), QKeySequence(), [this] { GoHistory(1); });
}

// Zoom, layout, rotation.
void TPdfViewerControl::BuildZoomActions() {
    QAction* zoomIn = AddCommandAction("ZoomIn", tr("Zoom &In"), QKeySequence::ZoomIn, [this] { ZoomBy(1); });
    // Ctrl and the "=/+" key as well: on a US keyboard "+" needs Shift, and Ctrl+Shift+"+" turns
    // the page.
    shortcuts_[zoomIn] = {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)};
    // setShortcuts replaces the single key set by AddCommandAction. The list is taken from
    // shortcuts_, so the map and the action always hold the same keys here; change both together.
    zoomIn->setShortcuts(shortcuts_[zoomIn]);
    AddCommandAction("ZoomOut", tr("Zoom &Out"), QKeySequence::ZoomOut, [this] { ZoomBy(-1); });
    for (int percent : kZoomCommands) {
        // Gives names such as "Zoom150". BuildMenus puts the same names together from the same
        // table, so a new percentage needs a command of that name in the command model, or
        // AddCommandAction throws.
        const std::string name = "Zoom" + std::to_string(percent);
        // Only 100 percent has a key. The handler turns the percentage into a factor: 150 becomes
        // 1.5.
        AddCommandAction(name.c_str(), tr("%1%").arg(percent),
                         percent == 100 ? QKeySequence(Qt::CTRL | Qt::Key_1) : QKeySequence(),
                         [this, percent] { SetZoomFactor(percent / 100.0); });
    }
    // Like GoToPage, this only moves the focus into the box; the typed value is applied by the
    // box's own handler in BuildBars.
    AddCommandAction("ZoomTo", tr("&Zoom To..."), QKeySequence(Qt::CTRL | Qt::Key_M), [this] {
        zoomCombo_->setFocus();
        zoomCombo_->lineEdit()->selectAll();
    });
    // The mode asks for the fit; the factor handed along is just the one in force, so the command
    // brings no zoom value of its own. FitWidth works the same way.
    AddCommandAction("FitPage", tr("Fit &Page"), QKeySequence(Qt::CTRL | Qt::Key_0),
                     [this] { view_->SetZoom(TPdfZoomMode::FitPage, view_->ZoomFactor()); });
    AddCommandAction("FitWidth", tr("Fit &Width"), QKeySequence(Qt::CTRL | Qt::Key_2),
                     [this] { view_->SetZoom(TPdfZoomMode::FitWidth, view_->ZoomFactor()); });
    // The false at the end lets a layout be chosen while no document is open. The same holds for
    // the other two layouts.
    AddCommandAction("LayoutContinuous", tr("&Continuous"), QKeySequence(),
                     [this] { view_->SetLayout(TPdfPageLayout::Continuous); }, false);
    AddCommandAction("LayoutSinglePage", tr("&Single Page"), QKeySequence(),
                     [this] { view_->SetLayout(TPdfPageLayout::SinglePage); }, false);
    AddCommandAction("LayoutFacing", tr("&Facing"), QKeySequence(), [this] { view_->SetLayout(TPdfPageLayout::Facing); },
                     false);
    AddCommandAction("RotateCW", tr("Rotate &Clockwise"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
                     [this] { view_->SetRotation(view_->Rotation() + 1); });
    // Rotation is counted in quarter turns. Three turns clockwise equal one counterclockwise, and
    // adding 3 instead of subtracting 1 keeps the value from going negative: from 0 it gives 3.
    // Larger sums, such as 2 + 3 = 5, are passed on without being reduced here.
    AddCommandAction("RotateCCW", tr("Rotate Cou&nterclockwise"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus),
                     [this] { view_->SetRotation(view_->Rotation() + 3); });
}

// Bars and panes the user may switch.
void TPdfViewerControl::BuildPaneActions() {
    // The bars and the search pane can be switched without a document, hence the false here, on
    // the next bar and on ToggleSearchPane. The other pane commands leave the argument at its
    // default.
    AddCommandAction("ToggleZoomBar", tr("&Zoom Bar"), QKeySequence(), [this] { ToggleBar("Zoom"); }, false)
        ->setCheckable(true);
    AddCommandAction("ToggleCommentingBar", tr("&Comment and Markup Bar"), QKeySequence(),
                     [this] { ToggleBar("CommentAndMarkup"); }, false)
        ->setCheckable(true);
    AddCommandAction("ToggleBookmarksPane", tr("&Bookmarks"), QKeySequence(), [this] { TogglePane("Bookmarks"); })
        ->setCheckable(true);
    AddCommandAction("ToggleThumbnailsPane", tr("&Thumbnails"), QKeySequence(), [this] { TogglePane("Thumbnails"); })
        ->setCheckable(true);
    AddCommandAction("ToggleCommentsPane", tr("&Comments"), QKeySequence(), [this] { TogglePane("Comments"); })
        ->setCheckable(true);
    // The command name and the pane name differ for the layers, fields and attachments. The model
    // knows the first; the second is a name from kPanes.
    AddCommandAction("TipLayersContains", tr("&Layers"), QKeySequence(), [this] { TogglePane("Layers"); })
        ->setCheckable(true);
    AddCommandAction("TipFieldsContains", tr("&Form Fields"), QKeySequence(), [this] { TogglePane("Fields"); })
        ->setCheckable(true);
    // Attachments do not go through TogglePane: the control keeps its own flag, and ApplyViewItems
    // then brings the panes in line with it.
    AddCommandAction("TipAttachmentsContains", tr("&Attachments"), QKeySequence(), [this] {
        attachmentsVisible_ = !attachmentsVisible_;
        ApplyViewItems();
    })->setCheckable(true);
    AddCommandAction("ToggleSearchPane", tr("&Search Pane"), QKeySequence(), [this] { TogglePane("Search"); }, false)
        ->setCheckable(true);
}

// Fills the menus with the actions made by BuildActions. A menu entry and a bar button of one
// command are the same QAction, so their enabled state, check mark and icon cannot drift apart.
void TPdfViewerControl::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Menu"));
    // Keeps the menu bar inside the control on platforms that would otherwise move it to the
    // system's own menu bar.
    bar->setNativeMenuBar(false);

    QMenu* file = bar->addMenu(tr("&File"));

    file->setObjectName(QStringLiteral("mnuFile"));
    file->addAction(Action("Print"));

    QMenu* edit = bar->addMenu(tr("&Edit"));

    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addAction(Action("Undo"));
    edit->addSeparator();
    edit->addAction(Action("Copy"));
    edit->addAction(Action("CopyAsPlainText"));
    edit->addAction(Action("CopyAsFormattedText"));
    edit->addAction(Action("CopyAsRichContent"));
    edit->addAction(Action("SelectAll"));
    edit->addSeparator();
    edit->addAction(Action("Delete"));
    edit->addAction(Action("AnnotProperties"));
    edit->addSeparator();
    // Adds Find, Find Next and Find Previous, in the order BuildFindActions made them.
    for (QAction* a : Actions("Find")) edit->addAction(a);
    edit->addAction(Action("FindCaseSensitive"));
    edit->addAction(Action("FindWholeWords"));

    QMenu* view = bar->addMenu(tr("&View"));

    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(Action("ZoomIn"));
    view->addAction(Action("ZoomOut"));
    // A plain submenu with no command behind it, unlike Zoom Tools below, which AddCommandMenu
    // ties to a command.
    QMenu* zoom = view->addMenu(tr("Zoom &Level"));
    zoom->setObjectName(QStringLiteral("mnuZoomLevel"));
    for (int percent : kZoomCommands) zoom->addAction(Action(QStringLiteral("Zoom%1").arg(percent)));
    view->addAction(Action("ZoomTo"));
    view->addAction(Action("FitPage"));
    view->addAction(Action("FitWidth"));
    QMenu* zoomTools = AddCommandMenu(view, "ZoomTools", tr("Zoo&m Tools"));
    zoomTools->addAction(Action("ZoomInTool"));
    zoomTools->addAction(Action("ZoomOutTool"));
    zoomTools->addAction(Action("LoupeTool"));
    zoomTools->addAction(Action("PanAndZoomTool"));
    view->addSeparator();
    view->addAction(Action("RotateCW"));
    view->addAction(Action("RotateCCW"));
    QMenu* layout = view->addMenu(tr("Page La&yout"));
    layout->setObjectName(QStringLiteral("mnuPageLayout"));
    layout->addAction(Action("LayoutContinuous"));
    layout->addAction(Action("LayoutSinglePage"));
    layout->addAction(Action("LayoutFacing"));
    view->addSeparator();
    QMenu* bars = view->addMenu(tr("Toolb&ars"));
    bars->setObjectName(QStringLiteral("mnuToolbars"));
    bars->addAction(Action("ToggleZoomBar"));
    bars->addAction(Action("ToggleCommentingBar"));
    view->addAction(Action("ToggleBookmarksPane"));
    view->addAction(Action("ToggleThumbnailsPane"));
    view->addAction(Action("ToggleSearchPane"));
    // This submenu is a command too, so the four panes in it can be governed together as well as
    // one by one.
    QMenu* other = AddCommandMenu(view, "OtherPanes", tr("Ot&her Panes"));
    other->addAction(Action("ToggleCommentsPane"));
    other->addAction(Action("TipLayersContains"));
    other->addAction(Action("TipFieldsContains"));
    other->addAction(Action("TipAttachmentsContains"));

    QMenu* go = bar->addMenu(tr("&Go"));

    go->setObjectName(QStringLiteral("mnuGo"));
    for (const char* c : {"FirstPage", "PrevPage", "NextPage", "LastPage", "GoToPage"}) go->addAction(Action(c));
    go->addSeparator();
    for (const char* c : {"GoBack", "GoForward", "GoBackDoc", "GoForwardDoc"}) go->addAction(Action(c));

    QMenu* tools = bar->addMenu(tr("&Tools"));

    tools->setObjectName(QStringLiteral("mnuTools"));
    for (const char* c : {"HandTool", "SelectTool", "SnapshotTool"}) tools->addAction(Action(c));
    QMenu* comments = tools->addMenu(tr("&Comment and Markup Tools"));
    comments->setObjectName(QStringLiteral("mnuCommentTools"));
    // The bar in BuildBars has the same list, with Delete and Undo added. A new markup tool has to
    // be entered in both places.
    for (const char* c : {"HighlightTextTool", "UnderlineTextTool", "CrossOutTextTool", "StickyNoteTool",
                          "TypewriterTool", "TextBoxTool", "CalloutTool", "LineTool", "ArrowTool", "RectangleTool",
                          "OvalTool", "PolygonTool", "PolyLineTool", "CloudTool", "PencilTool", "StampTool",
                          "EraserTool"})
        comments->addAction(Action(c));
    tools->addAction(Action("AddNote"));
    tools->addAction(Action("AddNoteToSelText"));
}

// Makes the bars in the order they appear; two toolbar breaks spread them over three rows.
// BuildActions must have run, since the buttons are existing actions. The zoom, find and page
// boxes are made here, and because they are no actions, each handler checks its command itself.
void TPdfViewerControl::BuildBars() {
    const auto makeBar = [this](const char* name, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(false);
        // Hides the bar's entry in the main window's context menu, so the user cannot switch a bar
        // past the commands.
        bar->toggleViewAction()->setVisible(false);
        // Icons only, so every bar fits beside the others at the window's design size; the
        // tool tips say what a button does.
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(20, 20));
        addToolBar(Qt::TopToolBarArea, bar);
        // The key is the untranslated name, which code such as the Find action uses to look the
        // bar up.
        bars_.insert(QString::fromLatin1(name), bar);
        return bar;
    };
    makeBar("File", tr("File"))->addAction(Action("Print"));

    QToolBar* standard = makeBar("Standard", tr("Standard"));
    for (const char* c : {"HandTool", "SelectTool", "SnapshotTool", "Copy"}) standard->addAction(Action(c));

    QToolBar* rotate = makeBar("RotateView", tr("Rotate View"));
    rotate->addAction(Action("RotateCCW"));
    rotate->addAction(Action("RotateCW"));

    QToolBar* zoom = makeBar("Zoom", tr("Zoom"));
    zoom->addAction(Action("ZoomOut"));
    zoomCombo_ = new QComboBox(zoom);
    zoomCombo_->setObjectName(QStringLiteral("ZoomCombo"));
    zoomCombo_->setEditable(true);
    // Enter in the editable box must not add the typed text to the list, which holds the fixed
    // commands and the two fits only.
    zoomCombo_->setInsertPolicy(QComboBox::NoInsert);
    zoomCombo_->setMinimumContentsLength(7);
    // The item's data is the zoom factor: "150%" carries 1.5. Real factors are positive, which
    // leaves negative values free to mark the fits below.
    for (int percent : kZoomCommands) zoomCombo_->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    zoomCombo_->addItem(tr("Fit Page"), -2.0);
    zoomCombo_->addItem(tr("Fit Width"), -1.0);
    zoom->addWidget(zoomCombo_);
    BindWidget("ZoomTo", zoomCombo_);
    // activated is emitted only when the user picks an item, so code that sets the box to show the
    // current zoom does not zoom again.
    connect(zoomCombo_, &QComboBox::activated, this, [this](int index) {
        if (!CanUse("ZoomTo")) return;
        const double v = zoomCombo_->itemData(index).toDouble();
        // Comparing doubles exactly works here, because the marks -2 and -1 come back from the
        // item data just as they were stored.
        if (v == -2.0)
            view_->SetZoom(TPdfZoomMode::FitPage, view_->ZoomFactor());
        else if (v == -1.0)
            view_->SetZoom(TPdfZoomMode::FitWidth, view_->ZoomFactor());
        else
            SetZoomFactor(v);
    });
    // Handles a typed zoom, with or without the percent sign: "150%" becomes 150 and then the
    // factor 1.5. The number is read in the C locale, so "12,5" is refused while "12.5" is taken.
    connect(zoomCombo_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!CanUse("ZoomTo")) return;
        QString text = zoomCombo_->lineEdit()->text().trimmed();
        text.remove(QLatin1Char('%'));
        bool ok = false;
        const double percent = text.toDouble(&ok);
        // Text that is no number, and values of zero or less, leave the zoom as it is.
        // UpdateStatus below runs in either case.
        if (ok && percent > 0) SetZoomFactor(percent / 100.0);
        UpdateStatus();
    });
    zoom->addAction(Action("ZoomIn"));
    zoom->addAction(Action("FitPage"));
    zoom->addAction(Action("FitWidth"));

    QToolBar* find = makeBar("Find", tr("Find"));
    findEdit_ = new QLineEdit(find);
    findEdit_->setObjectName(QStringLiteral("FindEdit"));
    findEdit_->setPlaceholderText(tr("Find"));
    findEdit_->setMinimumWidth(110);
    findEdit_->setMaximumWidth(180);
    find->addWidget(findEdit_);
    BindWidget("FindEdit", findEdit_);
    // Enter in the box does the same as Find Next.
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
        if (Online("Find")) FindStep(1);
    });
    // The action "Find" itself is left out, since the box already stands in this bar; only the
    // steps forward and back get buttons.
    for (QAction* a : Actions("Find"))
        if (a->objectName() == QLatin1String("actFindNext") || a->objectName() == QLatin1String("actFindPrevious"))
            find->addAction(a);
    find->addAction(Action("FindCaseSensitive"));
    find->addAction(Action("FindWholeWords"));

    addToolBarBreak();
    QToolBar* markup = makeBar("CommentAndMarkup", tr("Comment and Markup"));
    for (const char* c : {"HighlightTextTool", "UnderlineTextTool", "CrossOutTextTool", "StickyNoteTool",
                          "TypewriterTool", "TextBoxTool", "CalloutTool", "LineTool", "ArrowTool", "RectangleTool",
                          "OvalTool", "PolygonTool", "PolyLineTool", "CloudTool", "PencilTool", "StampTool",
                          "EraserTool", "Delete", "Undo"})
        markup->addAction(Action(c));

    addToolBarBreak();
    QToolBar* layout = makeBar("PagesLayout", tr("Page Layout"));
    layout->addAction(Action("LayoutContinuous"));
    layout->addAction(Action("LayoutSinglePage"));
    layout->addAction(Action("LayoutFacing"));

    QToolBar* nav = makeBar("PagesNavigation", tr("Page Navigation"));
    nav->addAction(Action("FirstPage"));
    nav->addAction(Action("PrevPage"));
    pageEdit_ = new QLineEdit(nav);
    pageEdit_->setObjectName(QStringLiteral("PageEdit"));
    pageEdit_->setMaximumWidth(60);
    // With this validator Enter is reported only for a whole number from 1 to 1000000, so the
    // handler below never sees empty text or zero. The upper bound is not the document's page
    // count.
    pageEdit_->setValidator(new QIntValidator(1, 1000000, pageEdit_));
    nav->addWidget(pageEdit_);
    BindWidget("GoToPage", pageEdit_);
    connect(pageEdit_, &QLineEdit::returnPressed, this, [this] {
        // The typed number counts from 1, so "12" jumps to page index 11. QLineEdit emits
        // returnPressed before editingFinished, so the jump has been asked for when the box is
        // refreshed below.
        if (CanUse("GoToPage")) JumpTo(pageEdit_->text().toInt() - 1);
    });
    // Once a typed number is done with (Enter, or the box left), the box shows the page in view
    // again, with the focus or without.
    connect(pageEdit_, &QLineEdit::editingFinished, this, [this] {
        pageEdit_->setModified(false);
        UpdateStatus();
    });
    nav->addAction(Action("NextPage"));
    nav->addAction(Action("LastPage"));
    nav->addAction(Action("GoBack"));
    nav->addAction(Action("GoForward"));
}

namespace {

// The panes, in the order of their tabs.
struct TPaneName {
    // The fixed name: key in panes_, object name of the dock, and what BuildPaneContents compares
    // with. It must not be translated.
    const char* Name;
    // Only marked for translation here; BuildPaneDocks translates it with tr(), so the context in
    // the marks must stay the name of the control's class.
    const char* Title;
};
// Bookmarks must stay first, because AddPane puts every later pane as a tab onto the Bookmarks
// dock. A new entry also needs a branch in BuildPaneContents.
const TPaneName kPanes[] = {
    {"Bookmarks", QT_TRANSLATE_NOOP("TPdfViewerControl", "Bookmarks")},
    {"Thumbnails", QT_TRANSLATE_NOOP("TPdfViewerControl", "Thumbnails")},
    {"Search", QT_TRANSLATE_NOOP("TPdfViewerControl", "Search")},
    {"Comments", QT_TRANSLATE_NOOP("TPdfViewerControl", "Comments")},
    {"Layers", QT_TRANSLATE_NOOP("TPdfViewerControl", "Layers")},
    {"Fields", QT_TRANSLATE_NOOP("TPdfViewerControl", "Form Fields")},
    {"Attachments", QT_TRANSLATE_NOOP("TPdfViewerControl", "Attachments")},
};

}  // namespace

// Makes an empty, hidden dock for one pane. Its contents come later, from BuildPane, when the pane
// is first needed.
QDockWidget* TPdfViewerControl::AddPane(const QString& name, const QString& title) {
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(name);
    // Shown and hidden only through the commands and the object model.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->toggleViewAction()->setVisible(false);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // The panes share one place as tabs: open together they never need more room than one
    // (stacked, each would ask for its own height and the window would grow).
    if (QDockWidget* first = panes_.value(QStringLiteral("Bookmarks"))) tabifyDockWidget(first, dock);
    dock->hide();
    // Entered only after the lookup above: while Bookmarks itself is being added, none is found
    // yet, so it is not tabbed with itself.
    panes_.insert(name, dock);
    return dock;
}

// Makes all docks at once, so the order of the tabs follows kPanes and not the order in which
// panes are opened. Later calls return at once, which lets BuildPane call this every time.
void TPdfViewerControl::BuildPaneDocks() {
    if (!panes_.isEmpty()) return;
    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
    for (const TPaneName& pane : kPanes) AdoptTexts(AddPane(QString::fromLatin1(pane.Name), tr(pane.Title)));
    ApplyPaneWidth();
}

// Returns the dock of a pane with its contents built, or nullptr for an unknown name. Case does
// not matter: "search" finds "Search", and the spelling from kPanes is used from there on.
QDockWidget* TPdfViewerControl::BuildPane(const QString& name) {
    for (const TPaneName& pane : kPanes) {
        const QString canonical = QString::fromLatin1(pane.Name);
        if (canonical.compare(name, Qt::CaseInsensitive) != 0) continue;
        BuildPaneDocks();
        QDockWidget* dock = panes_.value(canonical);
        // A dock without a widget is the sign that its contents are still to be made, so they are
        // built once and later calls only return the dock.
        if (dock && !dock->widget()) BuildPaneContents(canonical, dock);
        return dock;
    }
    return nullptr;
}

// Only looks and never builds, unlike BuildPane. It is false for an unknown name, before the docks
// exist, and for a dock that is still empty.
bool TPdfViewerControl::PaneBuilt(const QString& name) const {
    for (auto it = panes_.begin(); it != panes_.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value()->widget() != nullptr;
    return false;
}

// Gives the lazy panes that have been built so far; those not yet opened are null and left out.
// The search pane is not among them, as it shows the control's hits and does not read the document
// itself.
std::vector<TPdfLazyPane*> TPdfViewerControl::LazyPanes() const {
    std::vector<TPdfLazyPane*> panes;
    for (TPdfLazyPane* pane : std::initializer_list<TPdfLazyPane*>{bookmarksPane_, thumbnailsPane_, commentsPane_,
                                                                    layersPane_, fieldsPane_, attachmentsPane_})
        if (pane) panes.push_back(pane);
    return panes;
}

// Builds the pane on first use. Code that only wants to know whether the pane is there should ask
// PaneBuilt, or it will create the pane by asking.
TPdfSearchPane* TPdfViewerControl::SearchPane() {
    BuildPane(QStringLiteral("Search"));
    return searchPane_;
}

TPdfCommentsPane* TPdfViewerControl::CommentsPane() {
    BuildPane(QStringLiteral("Comments"));
    return commentsPane_;
}

// Makes the widget of one pane, connects it to the control and puts it into its dock. BuildPane
// calls this only while the dock is empty; a second run would replace the pane and its pointer.
void TPdfViewerControl::BuildPaneContents(const QString& name, QDockWidget* dock) {
    // The panes' rows in the control's language.
    const TPdfTextLookup texts = [this](const QString& text, const QString& english) { return Text(text, english); };
    // Turns a target given as a fraction of the page height into points: 0.25 on a page 842 points
    // high gives 210.5. A negative fraction means no position, and top stays at -1.
    const auto toPage = [this](int page, double topNormalized) {
        double top = -1;
        // The page number is checked before the page is loaded, because Poppler gives no page for
        // an index out of range and the height is read from it straight away.
        if (topNormalized >= 0 && document_ && page >= 0 && page < document_->numPages())
            top = topNormalized * document_->page(page)->pageSizeF().height();
        JumpTo(page, top);
    };
    // content is the widget for the dock; lazy is set as well for panes that read the document.
    // The search pane sets content only, and so skips the steps for lazy panes at the end.
    TPdfLazyPane* lazy = nullptr;
    QWidget* content = nullptr;
    if (name == QLatin1String("Bookmarks")) {
        content = lazy = bookmarksPane_ = new TPdfBookmarksPane(dock);
        connect(bookmarksPane_, &TPdfBookmarksPane::PageRequested, this, toPage);
    } else if (name == QLatin1String("Thumbnails")) {
        content = lazy = thumbnailsPane_ = new TPdfThumbnailsPane(dock);
        connect(thumbnailsPane_, &TPdfThumbnailsPane::PageRequested, this, toPage);
        // Each signal starts the timer's interval anew, so a burst of freed pictures does not lead
        // to one timeout per picture. qOverload is needed because QTimer::start also exists with
        // an argument.
        connect(thumbnailsPane_, &TPdfThumbnailsPane::PicturesFreed, trimTimer_, qOverload<>(&QTimer::start));
        // Opened after the user moved on: it shows the page in view, not page 1.
        thumbnailsPane_->SetCurrentPage(view_->CurrentPage());
    } else if (name == QLatin1String("Search")) {
        content = searchPane_ = new TPdfSearchPane(dock);
        searchPane_->SetTextLookup(texts);
        connect(searchPane_, &TPdfSearchPane::SearchRequested, this,
                [this](const QString& text, bool caseSensitive, bool wholeWords) {
                    // An option counts only while its own command is online, whatever the pane's
                    // check boxes say.
                    if (Online("Find"))
                        StartFind(text, caseSensitive && Online("FindCaseSensitive"), wholeWords && Online("FindWholeWords"));
                });
        connect(searchPane_, &TPdfSearchPane::CancelRequested, this, [this] { CancelFind(); });
        connect(searchPane_, &TPdfSearchPane::ResultActivated, this, [this](int index) {
            // The index comes from a row, so it is checked against the hits held now before it is
            // used.
            if (!Online("Find") || index < 0 || index >= hits_.Count()) return;
            GoToHit(index);
        });
        // The rows are the hits; a row's line is read from its page (in the view's cache of
        // the pages' words) when the row is shown.
        searchPane_->SetHits(&hits_);
        searchPane_->Results()->SetLineOf([this](const TPdfHit& hit) { return view_->LineText(hit.Page, hit.Rect()); });
        // A search may have found hits before the pane was first opened; this lists them. The
        // source of the lines is set first, so the rows have it from the start.
        searchPane_->HitsAdded();
        UpdateSearchPaneCommands();
    } else if (name == QLatin1String("Comments")) {
        content = lazy = commentsPane_ = new TPdfCommentsPane(dock);
        commentsPane_->SetTextLookup(texts);
        // The page is brought into view first, and then the annotation is treated as if it had
        // been clicked there.
        connect(commentsPane_, &TPdfCommentsPane::AnnotationActivated, this, [this](int page, int index) {
            JumpTo(page);
            OnAnnotationClicked(page, index);
        });
    } else if (name == QLatin1String("Layers")) {
        content = lazy = layersPane_ = new TPdfLayersPane(dock);
        // Switching a layer can change the look of any page, so the whole view is drawn anew, and
        // every thumbnail too if that pane has been built.
        connect(layersPane_, &TPdfLayersPane::LayersChanged, this, [this] {
            view_->InvalidateAll();
            if (thumbnailsPane_)
                for (int i = 0; i < view_->PageCount(); ++i) thumbnailsPane_->InvalidatePage(i);
        });
    } else if (name == QLatin1String("Fields")) {
        content = lazy = fieldsPane_ = new TPdfFieldsPane(dock);
        fieldsPane_->SetTextLookup(texts);
        // The position in the signal is ignored: a field leads to its page, not to a place on it.
        connect(fieldsPane_, &TPdfFieldsPane::PageRequested, this, [this](int page, double) { JumpTo(page); });
    } else if (name == QLatin1String("Attachments")) {
        content = lazy = attachmentsPane_ = new TPdfAttachmentsPane(dock);
        attachmentsPane_->SetTextLookup(texts);
    }
    // A name without a branch above leaves the dock empty, and BuildPane would then come here
    // again on its next call.
    if (!content) return;
    // Set before the pane can get the document below, so pages it reads from the first moment on
    // are reported to the control.
    if (lazy) lazy->SetPageReadHandler([this](int page) { NotePageRead(page); });
    // The dock owns the widget from here on, and PaneBuilt now answers true for this pane.
    dock->setWidget(content);
    // A pane made after the first page was painted reads the open document (when shown).
    if (lazy && panesAttached_ && document_) lazy->SetDocument(document_.get());
    AdoptTexts(content);
}
