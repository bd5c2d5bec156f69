// The window's events: the handlers the controller hands it, each connected to its control's
// signal inside a guard that keeps exceptions from leaving the event.

#include "generator/YarvMainWindow.h"

#include <QTimer>

#include <stdexcept>

#include "generator/fileFrame.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zymsg.h"
#include "shared/gui/languageForms.h"

namespace {

// Marks a check of the language list as the publisher's for the length of the event that
// causes it: Qt has no signal for user checks alone, and the fill from the settings must not run
// the rules.
class TUserCheckFilter : public QObject {
public:
    explicit TUserCheckFilter(QObject* parent) : QObject(parent) {}
    // Whether the event under way comes from the publisher.
    bool ByUser() const { return flag_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                flag_ = true;
                QTimer::singleShot(0, this, [this] { flag_ = false; });
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool flag_ = false;
};

}  // namespace

namespace {

// A handler let an exception out: a fault of the program, which the publisher is told of and the
// log keeps, while the window goes on.
void ReportHandlerFault(const std::string& control, const std::string& what) {
    const std::string text = "The command of \"" + control + "\" failed: " + what;
    try {
        GetLog().Error(text);
        ShowErrorBox(text);
    } catch (...) {
        // The report itself failed: nothing more can be done here.
    }
}

}  // namespace

template <typename... Args>
std::function<void(Args...)> TFormYarvMain::Guarded(std::string_view control, std::function<void(Args...)> handler) {
    return [name = std::string(control), handler = std::move(handler)](Args... args) {
        // Nothing may leave a Qt event: the fault is logged and shown, and the window goes on.
        try {
            handler(args...);
        } catch (const std::exception& e) {
            ReportHandlerFault(name, e.what());
        } catch (...) {
            ReportHandlerFault(name, "unknown exception");
        }
    };
}

QObject* TFormYarvMain::NamedObject(std::string_view control) const {
    const QString name = QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
    if (QObject* found = findChild<QObject*>(name)) return found;
    throw std::logic_error("The main window has no control " + std::string(control));
}

void TFormYarvMain::OnClicked(std::string_view control, std::function<void()> handler) {
    QObject* sender = NamedObject(control);
    auto slot = Guarded(control, std::move(handler));
    QMetaObject::Connection connection;
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        connection = connect(button, &QAbstractButton::clicked, this, [slot] { slot(); });
    } else if (auto* label = qobject_cast<TClickableLabel*>(sender)) {
        connection = connect(label, &TClickableLabel::clicked, this, slot);
    } else if (auto* action = qobject_cast<QAction*>(sender)) {
        connection = connect(action, &QAction::triggered, this, [slot] { slot(); });
    } else {
        throw std::logic_error("The control " + std::string(control) + " cannot be clicked");
    }
    handlerConnections_.push_back(connection);
}

void TFormYarvMain::OnToggled(std::string_view control, std::function<void(bool)> handler) {
    QAbstractButton* button = NamedControl<QAbstractButton>(control);
    if (!button->isCheckable()) throw std::logic_error("The control " + std::string(control) + " cannot be checked");
    handlerConnections_.push_back(connect(button, &QAbstractButton::toggled, this, Guarded(control, std::move(handler))));
}

void TFormYarvMain::OnActivated(std::string_view control, std::function<void(int)> handler) {
    handlerConnections_.push_back(
        connect(NamedControl<QComboBox>(control), &QComboBox::activated, this, Guarded(control, std::move(handler))));
}

void TFormYarvMain::OnTextChanged(std::string_view control, std::function<void(const std::string&)> handler) {
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(NamedControl<QLineEdit>(control), &QLineEdit::textChanged, this,
                                          [slot](const QString& text) { slot(text.toStdString()); }));
}

void TFormYarvMain::OnSelectionChanged(std::string_view control, std::function<void()> handler) {
    auto slot = Guarded(control, std::move(handler));
    QObject* list = NamedObject(control);
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) {
        handlerConnections_.push_back(connect(tree, &QTreeWidget::itemSelectionChanged, this, slot));
    } else if (auto* entries = qobject_cast<QListWidget*>(list)) {
        handlerConnections_.push_back(connect(entries, &QListWidget::itemSelectionChanged, this, slot));
    } else {
        throw std::logic_error("The control " + std::string(control) + " has no selection");
    }
}

void TFormYarvMain::OnEntryClicked(std::string_view control, std::function<void(const TListEntryClick&)> handler) {
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(
        connect(NamedControl<QListWidget>(control), &QListWidget::itemClicked, this, [this, slot](QListWidgetItem* item) {
            // The command may refill, hide or replace the list and its entry widgets, ask a
            // question or open a project: it runs from the event loop once the list's click has
            // returned, never while the list still works on the entry.
            const TListEntryClick click{item->data(Qt::UserRole).toString().toStdString(), item->data(kTagRole).toInt()};
            QTimer::singleShot(0, this, [slot, click] { slot(click); });
        }));
}

void TFormYarvMain::OnEntryCheckedByUser(std::string_view control, std::function<void()> handler) {
    QListWidget* list = NamedControl<QListWidget>(control);
    auto* filter = new TUserCheckFilter(list);
    list->installEventFilter(filter);
    list->viewport()->installEventFilter(filter);
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(list, &QListWidget::itemChanged, this, [filter, slot] {
        if (filter->ByUser()) slot();
    }));
}

void TFormYarvMain::OnLinkActivated(std::string_view control, std::function<void(const std::string&)> handler) {
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(NamedControl<QLabel>(control), &QLabel::linkActivated, this,
                                          [slot](const QString& link) { slot(link.toStdString()); }));
}

void TFormYarvMain::OnRibbonPageChanging(std::function<void(int, int)> handler) {
    handlerConnections_.push_back(connect(Ribbon->AdvToolBarPagerMain, &TRibbonPager::PageChanging, this,
                                          Guarded("AdvToolBarPagerMain", std::move(handler))));
}

void TFormYarvMain::OnRibbonPageChanged(std::function<void(int)> handler) {
    handlerConnections_.push_back(connect(Ribbon->AdvToolBarPagerMain, &TRibbonPager::PageChanged, this,
                                          Guarded("AdvToolBarPagerMain", std::move(handler))));
}

void TFormYarvMain::OnRibbonHelp(std::function<void()> handler) {
    handlerConnections_.push_back(connect(Ribbon->AdvToolBarPagerMain, &TRibbonPager::HelpClicked, this,
                                          [slot = Guarded("AdvToolBarPagerMain", std::move(handler))] { slot(); }));
}

// ---------------------------------------------------------------------------------------------
// File menu

void TFormYarvMain::OnFileMenuShown(std::function<void()> handler) {
    handlerConnections_.push_back(
        connect(FileFrame, &TFrameFile::Shown, this, [slot = Guarded("FrameFileMain", std::move(handler))] { slot(); }));
}

void TFormYarvMain::ShowFileMenuPanel(TFileMenuPanel panel) {
    switch (panel) {
        case TFileMenuPanel::Recent:
            FileFrame->ShowRecentPanel();
            break;
        case TFileMenuPanel::Create:
            FileFrame->ShowCreatePanel();
            break;
        case TFileMenuPanel::Copy:
            FileFrame->ShowCopyPanel();
            break;
    }
}

std::string TFormYarvMain::ProjectToCopy() const { return FileFrame->ProjectToCopy.Path; }

void TFormYarvMain::OnStartHelpClosed(std::function<void()> handler) {
    startHelpClosed_ = Guarded("StartHelp", std::move(handler));
}
