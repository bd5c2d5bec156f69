/*
 * Carries out the presenters' view calls on Qt widgets and passes the window's show, activate and
 * close events on to the controller. Construction runs ribbon, File menu frame, page area,
 * controller, so the controls exist before the controller attaches handlers to them; the
 * destructor cuts those handlers before it frees the controller. Calls that name a control find it
 * through NamedControl, by object name and widget class. Setters with a silent choice hold a
 * QSignalBlocker while they change the widget. The File menu frame lies outside the window's
 * layout, so it is placed by hand and raised above the pages.
 */
#include "generator/YarvMainWindow.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFormLayout>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

#include "generator/ListViewAdapter.h"
#include "generator/YarvMainController.h"
#include "generator/YarvPageKit.h"
#include "generator/YarvRecentProjectList.h"
#include "generator/fileFrame.h"
#include "generator/progressFrm.h"
#include "shared/gui/ZyImageHelpers.h"
#include "shared/gui/languageForms.h"

namespace {

// Upper bound of the memory one decoded picture may take (Qt counts in megabytes): pictures come
// from files the publisher picks, and a file that claims a huge size is refused.
constexpr int kPictureAllocationLimitMb = 256;

}  // namespace

TFormYarvMain::TFormYarvMain(const TGeneratorEnvironment& environment, const TYarvPresenterFactory& presenters,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("FormYarvMain");
    // Pictures the desktop's icon theme lacks come from the freedesktop theme we install.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    // The window is still hidden here, so Qt holds the resize event back until the first show.
    // resizeEvent therefore does not reach PlaceFileFrame before the ribbon and the File menu
    // frame exist.
    resize(1100, 760);
    auto* layout = new QVBoxLayout(this);
    // The window cannot be made smaller than its content needs in the current language, so no
    // caption of the ribbon or a page is ever cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The ribbon gets the layout before BuildPageArea adds the page area to it. BuildFileMenu
    // comes before BuildPageArea because the latter ends by raising FrameFileMain.
    Ribbon = std::make_unique<TYarvRibbonBar>(this, layout);
    BuildFileMenu();
    BuildPageArea();
    // The captions of form rows stay on one line; the form's field column takes the rest.
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // A row may have no label item, or a label that is not a QLabel; both give nullptr
            // here and are passed over. The loop finds only forms that already exist, so it has to
            // follow the building of the pages.
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            if (auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr)
                label->setWordWrap(false);
        }
    }
    // The window owns its controller, which knows the window only as its view interface.
    IYarvMainView& view = *this;
    controller_ = std::make_unique<TYarvMainController>(view, environment, presenters);
    controller_->ConnectEvents();
}

TFormYarvMain::~TFormYarvMain() {
    // The controller frees the project objects and ends the services while the controls exist;
    // no control's event reaches it once it is gone.
    if (controller_) controller_->Window().FormDestroy();
    // The child widgets outlive this body, since QWidget's own destructor deletes them, and they
    // can still emit signals while they go. So the connections are cut first and the controller is
    // freed last.
    for (const QMetaObject::Connection& connection : handlerConnections_) disconnect(connection);
    startHelpClosed_ = nullptr;
    controller_.reset();
}

// The frame is a child of the window but goes into no layout, which lets it overlap the pages;
// PlaceFileFrame gives it its geometry. It fills its own background, or the page below would show
// through, and it is hidden explicitly because a child widget otherwise appears together with its
// parent.
void TFormYarvMain::BuildFileMenu() {
    // The File menu drops down over the page area; the File frame fills it.
    FrameFileMain = Named(new QFrame(this), "FrameFileMain");
    FrameFileMain->setFrameShape(QFrame::StyledPanel);
    FrameFileMain->setAutoFillBackground(true);
    auto* frameLayout = new QVBoxLayout(FrameFileMain);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    FileFrame = new TFrameFile(FrameFileMain);
    frameLayout->addWidget(FileFrame);
    FrameFileMain->hide();
}

void TFormYarvMain::BuildPageArea() {
    AdvPageControlMain = Named(new QTabWidget(this), "AdvPageControlMain");
    AdvPageControlMain->setDocumentMode(true);
    // Sheets are reached only through the ribbon.
    AdvPageControlMain->tabBar()->hide();
    layout()->addWidget(AdvPageControlMain);
    // The cast holds because the constructor gives the window a QVBoxLayout. Stretch 1 hands the
    // spare height to the page area.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(AdvPageControlMain, 1);

    QTabWidget* pages = AdvPageControlMain;
    Intro = std::make_unique<TYarvIntroPage>(pages);
    Basic = std::make_unique<TYarvBasicPage>(pages);
    Data = std::make_unique<TYarvDataPage>(pages);
    Pdf = std::make_unique<TYarvPdfPage>(pages);
    Exe = std::make_unique<TYarvExePage>(pages);
    Flash = std::make_unique<TYarvFlashPage>(pages);
    Video = std::make_unique<TYarvVideoPage>(pages);
    PowerPoint = std::make_unique<TYarvOfficePage>(pages, kPowerPointPage);
    Excel = std::make_unique<TYarvOfficePage>(pages, kExcelPage);
    Pictures = std::make_unique<TYarvPicturesPage>(pages);
    Languages = std::make_unique<TYarvLanguagesPage>(pages);
    GeneratorLanguage = std::make_unique<TYarvGeneratorLanguagePage>(pages);
    PublishInfo = std::make_unique<TYarvPublishInfoPage>(pages);
    PublishResult = std::make_unique<TYarvPublishResultPage>(pages);
    AdvTabSheetHelp = Sheet(pages, "AdvTabSheetHelp");
    pages->setCurrentWidget(Intro->AdvTabSheetIntro);
    // A child widget created later is stacked above its older siblings. The page area was made
    // after the File menu frame and would cover it without this.
    FrameFileMain->raise();
}

// Only direct children are switched; everything inside them is blocked through its parent and
// keeps its own flag, so a control that a presenter had disabled is still disabled when input
// returns. Children that are windows themselves are skipped and go on taking input.
void TFormYarvMain::SetInputEnabled(bool enabled) {
    inputEnabled_ = enabled;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow()) widget->setEnabled(enabled);
    }
}

// Searches the whole tree of children for an object with both this name and this class. A name
// that exists on another kind of widget therefore throws as well: asking for the QLineEdit text of
// a QLabel's name ends in the same logic_error as an unknown name. Callers can use the result
// without a null check.
template <typename T>
T* TFormYarvMain::NamedControl(std::string_view control) const {
    // The size is passed along because a string_view need not end in a zero byte.
    const QString name = QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
    if (T* found = findChild<T*>(name)) return found;
    throw std::logic_error("The main window has no control " + std::string(control));
}

std::string TFormYarvMain::ControlText(std::string_view control) const {
    return NamedControl<QLineEdit>(control)->text().toStdString();
}

void TFormYarvMain::SetControlText(std::string_view control, const std::string& text, bool silent) {
    QLineEdit* edit = NamedControl<QLineEdit>(control);
    // A QSignalBlocker on nullptr does nothing, so one line serves both cases. On a real widget it
    // restores the earlier blocking state when the method returns. The other setters with a silent
    // flag work the same way.
    const QSignalBlocker blocker(silent ? edit : nullptr);
    edit->setText(QString::fromStdString(text));
}

bool TFormYarvMain::ControlChecked(std::string_view control) const {
    return NamedControl<QAbstractButton>(control)->isChecked();
}

// Silence covers this button only. When checking a radio button takes the check from another one
// of its group, that other button still emits its own toggled signal.
void TFormYarvMain::SetControlChecked(std::string_view control, bool checked, bool silent) {
    QAbstractButton* button = NamedControl<QAbstractButton>(control);
    const QSignalBlocker blocker(silent ? button : nullptr);
    // An exclusive radio button cannot be unchecked by itself.
    const bool exclusive = button->autoExclusive();
    if (!checked && exclusive) button->setAutoExclusive(false);
    button->setChecked(checked);
    // Exclusiveness has to come back, or the next radio button checked in this group would leave
    // this one out of the rule and two could be checked at once.
    if (!checked && exclusive) button->setAutoExclusive(true);
}

bool TFormYarvMain::ControlEnabled(std::string_view control) const {
    // WA_ForceDisabled is set by setEnabled(false) on the widget itself and not by a disabled
    // parent. After SetInputEnabled(false) a button on a page can thus still count as enabled here
    // while ControlUsable says false.
    return !NamedControl<QWidget>(control)->testAttribute(Qt::WA_ForceDisabled);
}

void TFormYarvMain::SetControlEnabled(std::string_view control, bool enabled) {
    // Under a disabled parent this only records the control's own flag; the control starts to take
    // input when the parent is enabled again.
    NamedControl<QWidget>(control)->setEnabled(enabled);
}

bool TFormYarvMain::ControlUsable(std::string_view control) const { return NamedControl<QWidget>(control)->isEnabled(); }

void TFormYarvMain::ClickControl(std::string_view control) { NamedControl<QAbstractButton>(control)->click(); }

int TFormYarvMain::ChoiceIndex(std::string_view control) const {
    return NamedControl<QComboBox>(control)->currentIndex();
}

std::string TFormYarvMain::ChoiceText(std::string_view control) const {
    return NamedControl<QComboBox>(control)->currentText().toStdString();
}

int TFormYarvMain::ChoiceCount(std::string_view control) const { return NamedControl<QComboBox>(control)->count(); }

void TFormYarvMain::SetChoiceIndex(std::string_view control, int index, bool silent) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    const QSignalBlocker blocker(silent ? combo : nullptr);
    combo->setCurrentIndex(index);
}

bool TFormYarvMain::SelectChoice(std::string_view control, const std::string& text, bool silent) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    const QSignalBlocker blocker(silent ? combo : nullptr);
    // The whole text must match, including case: "excel" does not find "Excel". The search comes
    // before any change, so a miss leaves the old choice in place.
    const int index = combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

int TFormYarvMain::ControlValue(std::string_view control) const { return NamedControl<QSpinBox>(control)->value(); }

void TFormYarvMain::SetControlValue(std::string_view control, int value) {
    // QSpinBox pulls a value outside its range to the nearest limit, so ControlValue may return
    // something other than what was set. Signals are not blocked: a changed value emits
    // valueChanged.
    NamedControl<QSpinBox>(control)->setValue(value);
}

std::vector<std::string> TFormYarvMain::CheckedEntries(std::string_view control) const {
    const QListWidget* list = NamedControl<QListWidget>(control);
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) texts.push_back(list->item(i)->text().toStdString());
    }
    return texts;
}

// Clears every check first, then looks up each text from the top and stops at the first hit. With
// entries A, B, B and the text B, only the second entry is checked; giving B twice hits that same
// entry again. A text that no entry has is passed over silently.
void TFormYarvMain::SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) {
    QListWidget* list = NamedControl<QListWidget>(control);
    // This holds back the list widget's own itemChanged. Its model is a separate object and still
    // reports the changes, so the check marks are redrawn.
    const QSignalBlocker blocker(list);
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
    for (const std::string& text : texts) {
        const QString wanted = QString::fromStdString(text);
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == wanted) {
                list->item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
}

bool TFormYarvMain::ControlVisible(std::string_view control) const {
    return !NamedControl<QWidget>(control)->isHidden();
}

void TFormYarvMain::SetControlVisible(std::string_view control, bool visible) {
    NamedControl<QWidget>(control)->setVisible(visible);
}

void TFormYarvMain::SetLabelText(std::string_view control, const std::string& text) {
    NamedControl<QLabel>(control)->setText(QString::fromStdString(text));
}

void TFormYarvMain::SetControlHint(std::string_view control, const std::string& text) {
    NamedControl<QWidget>(control)->setToolTip(QString::fromStdString(text));
}

int TFormYarvMain::ControlWidth(std::string_view control) const { return NamedControl<QWidget>(control)->width(); }

int TFormYarvMain::ControlHeight(std::string_view control) const { return NamedControl<QWidget>(control)->height(); }

void TFormYarvMain::ShowCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
    Ribbon->AdvToolBarPagerMain->SetCaption(QString::fromStdString(caption));
}

void TFormYarvMain::SetChoiceEntries(std::string_view control, const std::vector<std::string>& texts) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    // Signals are not blocked here, so emptying and refilling can emit currentIndexChanged. Qt
    // itself chooses entry 0 when items enter an empty combo box that has no placeholder text.
    combo->clear();
    QStringList entries;
    for (const std::string& text : texts) entries << QString::fromStdString(text);
    combo->addItems(entries);
}

void TFormYarvMain::SetCheckListEntries(std::string_view control, const std::vector<std::string>& texts) {
    QListWidget* list = NamedControl<QListWidget>(control);
    list->clear();
    for (const std::string& text : texts) {
        // Passing the list to the constructor appends the item and makes the list its owner;
        // clear() deletes such items.
        auto* item = new QListWidgetItem(QString::fromStdString(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Needed even though unchecked sounds like the default: an item without a check state
        // shows no check box at all, whatever its flags say.
        item->setCheckState(Qt::Unchecked);
    }
}

bool TFormYarvMain::ControlHasPicture(std::string_view control) const {
    return !NamedControl<QLabel>(control)->pixmap().isNull();
}

// Checks in two steps: the name must belong to some widget of the window, and that widget must be
// a page of the ribbon. The name of a ribbon button passes the first step and throws at the
// second. NamedSheet does the same for the page area.
QWidget* TFormYarvMain::NamedRibbonPage(std::string_view page) const {
    QWidget* found = NamedControl<QWidget>(page);
    if (Ribbon->AdvToolBarPagerMain->indexOf(found) < 0) throw std::logic_error("No ribbon page: " + std::string(page));
    return found;
}

QWidget* TFormYarvMain::NamedSheet(std::string_view sheet) const {
    QWidget* found = NamedControl<QWidget>(sheet);
    if (AdvPageControlMain->indexOf(found) < 0) throw std::logic_error("No sheet of the page area: " + std::string(sheet));
    return found;
}

void TFormYarvMain::SetRibbonPageEnabled(std::string_view page, bool enabled) {
    Ribbon->AdvToolBarPagerMain->SetPageEnabled(NamedRibbonPage(page), enabled);
}

std::string TFormYarvMain::ActiveRibbonPage() const {
    const QWidget* page = Ribbon->AdvToolBarPagerMain->ActivePage();
    return page != nullptr ? page->objectName().toStdString() : std::string();
}

void TFormYarvMain::SetActiveRibbonPage(std::string_view page) {
    Ribbon->AdvToolBarPagerMain->SetActivePage(NamedRibbonPage(page));
}

std::string TFormYarvMain::RibbonPageAt(int index) const {
    const QWidget* page = Ribbon->AdvToolBarPagerMain->widget(index);
    return page != nullptr ? page->objectName().toStdString() : std::string();
}

std::string TFormYarvMain::ShownSheet() const {
    const QWidget* sheet = AdvPageControlMain->currentWidget();
    return sheet != nullptr ? sheet->objectName().toStdString() : std::string();
}

void TFormYarvMain::ShowSheet(std::string_view sheet) {
    QWidget* wanted = NamedSheet(sheet);
    if (AdvPageControlMain->currentWidget() != wanted) AdvPageControlMain->setCurrentWidget(wanted);
}

void TFormYarvMain::HideSheetTabs() { AdvPageControlMain->tabBar()->hide(); }

void TFormYarvMain::RaiseFileMenuOverPages() {
    // The order decides the stacking: the widget raised last lies on top, so swapping the two
    // lines would put the pages over an open File menu.
    AdvPageControlMain->raise();
    FrameFileMain->raise();
}

// isVisibleTo asks whether the frame would show if the window did, so an open menu counts as open
// even while the window itself is hidden.
bool TFormYarvMain::FileMenuOpen() const { return FrameFileMain->isVisibleTo(this); }

void TFormYarvMain::SetFileMenuOpen(bool open) {
    FrameFileMain->setVisible(open);
    if (open) FrameFileMain->raise();
    // The button follows the frame here. Blocking keeps setChecked from emitting toggled, as a
    // click of the user would.
    const QSignalBlocker blocker(Ribbon->AdvShapeButtonFile);
    Ribbon->AdvShapeButtonFile->setChecked(open);
}

namespace {

// The two state pictures of the logging button (AdvGDIPPictureAdvancedDescOn / ...Off).
QIcon LoggingStatePicture(bool on) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 3, 20, 26), 2, 2);
    // Draws four text lines, at y = 9, 13, 17 and 21, inside the sheet, which spans y = 3 to 29.
    // The state dot then covers the sheet's lower right corner and ends at 31, just inside the
    // 32-pixel picture.
    for (int y = 9; y <= 21; y += 4) p.drawLine(QPointF(9, y), QPointF(21, y));
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(40, 170, 60) : QColor(150, 150, 150));
    p.drawEllipse(QRectF(18, 18, 13, 13));
    return QIcon(picture);
}

// The engine item an entry of the data list shows.
const void* EntryData(const QTreeWidgetItem* entry) {
    // The pointer is kept as an integer in column 0 of the entry. An entry without that data
    // yields 0 and so nullptr, the same answer as for no entry. The window only hands the pointer
    // on and does not own the item behind it.
    return entry != nullptr ? reinterpret_cast<const void*>(entry->data(0, kListItemDataRole).value<quintptr>())
                            : nullptr;
}

}  // namespace

void TFormYarvMain::ShowRecentProjects(std::string_view list, int keep, const std::vector<TRecentProject>& entries) {
    FillRecentProjectList(NamedControl<QListWidget>(list), keep, entries);
}

void TFormYarvMain::SetDataListHeadings(const std::string& name, const std::string& details) {
    Data->ListViewFiles->headerItem()->setText(0, QString::fromStdString(name));
    Data->ListViewFiles->headerItem()->setText(1, QString::fromStdString(details));
}

void TFormYarvMain::ClearDataList() { Data->ListViewFiles->clear(); }

void TFormYarvMain::UpdateDataList(const std::function<void(IListItems&)>& update) {
    // The adapter lives only for this call, so update must not keep the reference it is given.
    TListViewItems items(Data->ListViewFiles);
    update(items);
}

void TFormYarvMain::SortDataList() { Data->ListViewFiles->sortItems(0, Qt::AscendingOrder); }

std::vector<const void*> TFormYarvMain::SelectedDataEntries() const {
    std::vector<const void*> entries;
    for (const QTreeWidgetItem* entry : Data->ListViewFiles->selectedItems()) entries.push_back(EntryData(entry));
    return entries;
}

const void* TFormYarvMain::CurrentDataEntry() const { return EntryData(Data->ListViewFiles->currentItem()); }

void TFormYarvMain::RemoveSelectedDataEntries() {
    // The selection is copied before the loop because each deletion changes it. Deleting an entry
    // also takes it out of the tree.
    const QList<QTreeWidgetItem*> selected = Data->ListViewFiles->selectedItems();
    for (QTreeWidgetItem* entry : selected) delete entry;
}

void TFormYarvMain::ShowPublished(std::string_view button, bool published) {
    // The button's own picture is kept in the property "PlainIcon" the first time.
    QToolButton* b = NamedControl<QToolButton>(button);
    // The property is written only once, since later the button may be showing the tick. Called
    // with true, true, false, a second save would store the tick as the plain picture and the last
    // call could not bring the real one back.
    if (!b->property("PlainIcon").isValid()) b->setProperty("PlainIcon", b->icon());
    b->setProperty("Published", published);
    b->setIcon(published ? b->style()->standardIcon(QStyle::SP_DialogApplyButton) : b->property("PlainIcon").value<QIcon>());
}

void TFormYarvMain::ShowLoggingState(bool on) {
    QToolButton* button = Ribbon->AdvGlowButtonExtrasLogin;
    const QSignalBlocker blocker(button);
    // Must come before setChecked, which a button that is not checkable ignores.
    button->setCheckable(true);
    button->setChecked(on);
    button->setIcon(LoggingStatePicture(on));
    button->setProperty("LoggingState", on ? "on" : "off");
}

void TFormYarvMain::PlaceFileFrame() {
    // The File menu drops down from under the ribbon's tab row over the whole width, so no part
    // of the ribbon shows beside it.
    const int top = Ribbon->AdvToolBarPagerMain->geometry().top() + Ribbon->AdvToolBarPagerMain->tabBar()->height();
    // With the ribbon at 0, a tab row of 30 and a window height of 760, the frame starts at 30 and
    // is 730 high. At a window height of 220 the remaining 190 is raised to 200, and the frame
    // then runs past the window's lower edge.
    FrameFileMain->setGeometry(0, top, width(), qMax(200, height() - top));
}

void TFormYarvMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout moves the File menu frame, so it has to be placed again after each change of size.
    PlaceFileFrame();
    KeepBusyWindowsCentred();
}

void TFormYarvMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    KeepBusyWindowsCentred();
}

void TFormYarvMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown; the flag lets FormShow run
    // for the first one only. The timer below is bound to this window, so Qt drops the call if the
    // window is destroyed before it fires.
    if (shownOnce_) return;
    shownOnce_ = true;
    // FormShow runs from the event loop, so a command-line run that ends the program ends the
    // loop it runs in.
    QTimer::singleShot(0, this, [this] { controller_->FormShow(); });
}

void TFormYarvMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) controller_->Window().FormActivate();
}

// The steps run from refusal to commitment: first the busy check, so FormCloseQuery is not asked
// during a run, then FormCloseQuery, which may still say no. Only after both does FormClose run
// and Closed go out. An ignored event leaves the window open and nothing has been closed down.
void TFormYarvMain::closeEvent(QCloseEvent* event) {
    // While a worker runs nothing may close the window (the busy guard).
    if (controller_->Window().IsBusy()) {
        event->ignore();
        return;
    }
    if (!controller_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    controller_->Window().FormClose();
    event->accept();
    emit Closed();
}

// ---------------------------------------------------------------------------------------------
// Picture boxes

namespace {

// Returns a null image on failure and writes error only then. Empty bytes end the same way, since
// the reader finds nothing to decode.
QImage DecodePicture(const TPictureBytes& bytes, const char* format, QString& error) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Only the named format is tried: PNG bytes passed as "jpeg" fail instead of being recognised
    // by their content.
    reader.setAutoDetectImageFormat(false);
    // At 4 bytes a pixel, a picture of 6000 x 6000 needs about 137 MB and is read; one of 10000 x
    // 10000 needs about 381 MB and is refused, which comes back as a null image.
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    QImage image = reader.read();
    if (image.isNull()) error = reader.errorString();
    return image;
}

// FitImage inside a layout: the box may shrink below its designed size for the time it shows a
// picture, and the layout keeps the size FitImage chose (a stretched picture in a box of
// another aspect ratio would be distorted).
void FitIntoBox(QLabel* box) {
    const QSize designed = box->property(kDesignedSizeProperty).toSize();
    // Each side falls back separately: a designed size of 200 x 0 gives a width of 200 and a
    // height of kSplashBoxSize.
    const int width = designed.width() > 0 ? designed.width() : kSplashBoxSize;
    const int height = designed.height() > 0 ? designed.height() : kSplashBoxSize;
    // The last call ended in setFixedSize, which pins both minimum and maximum. Both are reset
    // first, or the box would stay at the shape of the previous picture.
    box->setMinimumSize(0, 0);
    box->setMaximumSize(width, height);
    FitImage(box, width, height);
    box->setFixedSize(box->size());
}

}  // namespace

bool TFormYarvMain::ShowPicture(std::string_view box, const TPictureBytes& bytes, const char* format, TPictureFit fit,
                                std::string& error) {
    QLabel* label = NamedControl<QLabel>(box);
    // Emptying comes first, so a failed decoding leaves an empty box rather than the old picture.
    // An unknown box name has already thrown by then, with nothing changed.
    ClearPicture(box, fit);
    QString why;
    const QImage image = DecodePicture(bytes, format, why);
    if (image.isNull()) {
        error = why.isEmpty() ? std::string("the picture cannot be decoded") : why.toStdString();
        return false;
    }
    label->setPixmap(QPixmap::fromImage(image));
    // Has to follow setPixmap, because the fitting works on the picture the label holds.
    if (fit == TPictureFit::IntoBox) FitIntoBox(label);
    return true;
}

void TFormYarvMain::ClearPicture(std::string_view box, TPictureFit fit) {
    QLabel* label = NamedControl<QLabel>(box);
    ClearImage(label);
    // Runs after the picture is gone, and so releases the size that was fixed for it.
    if (fit == TPictureFit::IntoBox) FitIntoBox(label);
}

TPictureBytes TFormYarvMain::EncodedPicture(std::string_view box, const char* format) const {
    const QPixmap picture = NamedControl<QLabel>(box)->pixmap();
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.toImage().save(&buffer, format)) return {};
    // The result is built as a copy of the range, because the QByteArray the buffer wrote into
    // ends with this method.
    return TPictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

// ---------------------------------------------------------------------------------------------
// The window itself

void TFormYarvMain::TranslateControls(TLanguage& language) { TranslateForm(language, this); }

// The request can still be turned down: closeEvent runs as for any other close and ignores it
// while a worker is busy or when FormCloseQuery says no.
void TFormYarvMain::CloseWindowLater() {
    // Queued: the close runs from the event loop, after the command that asked for it.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}
