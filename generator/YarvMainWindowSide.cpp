// The windows beside the main window: the busy windows centred on it, the splash, the start
// help, the log window and About.

#include "generator/YarvMainWindow.h"

#include "generator/ZyLogForm.h"
#include "generator/about.h"
#include "generator/progressFrm.h"
#include "generator/starthelpFrm.h"

TFormProgress* TFormYarvMain::ProgressWindow() {
    if (!progress_) {
        progress_ = std::make_unique<TFormProgress>(this);
        progress_->installEventFilter(this);
    }
    return progress_.get();
}

TFormProgressGif* TFormYarvMain::ProgressGifWindow() {
    if (!progressGif_) {
        progressGif_ = std::make_unique<TFormProgressGif>(this);
        progressGif_->installEventFilter(this);
    }
    return progressGif_.get();
}

void TFormYarvMain::ShowBusyLook(TBusyLook look, TWorkProgress* work) {
    setCursor(Qt::WaitCursor);
    SetInputEnabled(false);
    QWidget* busy = nullptr;
    if (look == TBusyLook::Progress) {
        TFormProgress* progress = ProgressWindow();
        progress->ShowWork(work);
        progress->FlashPlayerControlProgress->Play();
        busy = progress;
    } else {
        TFormProgressGif* progress = ProgressGifWindow();
        progress->ShowWork(work);
        progress->JvGIFAnimator->Play();
        busy = progress;
    }
    CentreBusyWindow(busy);
    // A window manager may place a window it maps by its own rule: the first moves it makes are
    // taken back (a few, so that a manager that insists is not fought for ever).
    busyCorrections_ = 3;
    busy->show();
}

QPoint TFormYarvMain::BusyWindowPlace(const QWidget* busy) const {
    // Across: the window's left edge plus half of what its width leaves. Down: the middle of its
    // client area, never over its title bar. It follows the window when that moves or changes
    // size (moveEvent, resizeEvent).
    const QRect client = geometry();
    return {x() + (width() - busy->width()) / 2, client.y() + (client.height() - busy->height()) / 2};
}

void TFormYarvMain::CentreBusyWindow(QWidget* busy) const { busy->move(BusyWindowPlace(busy)); }

bool TFormYarvMain::eventFilter(QObject* watched, QEvent* event) {
    const bool busyWindow = watched == progress_.get() || watched == progressGif_.get();
    if (busyWindow && event->type() == QEvent::Move && busyCorrections_ > 0) {
        auto* busy = static_cast<QWidget*>(watched);
        if (busy->isVisible() && busy->pos() != BusyWindowPlace(busy)) {
            --busyCorrections_;
            CentreBusyWindow(busy);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormYarvMain::KeepBusyWindowsCentred() {
    for (QWidget* busy : {static_cast<QWidget*>(progress_.get()), static_cast<QWidget*>(progressGif_.get())})
        if (busy != nullptr && busy->isVisible()) CentreBusyWindow(busy);
}

void TFormYarvMain::EndBusyLook(TBusyLook look) {
    unsetCursor();
    SetInputEnabled(true);
    if (look == TBusyLook::Progress) {
        if (progress_) {
            progress_->FlashPlayerControlProgress->Stop();
            progress_->ShowWork(nullptr);
            progress_->hide();
        }
    } else if (progressGif_) {
        progressGif_->JvGIFAnimator->Stop();
        progressGif_->ShowWork(nullptr);
        progressGif_->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Splash, start help, log window, About

void TFormYarvMain::ShowSplash(const std::string& versionText, const TSplashTiming& timing) {
    splash_ = new TfrmSplash(this, timing);
    splash_->ShowSplashWindow(versionText);
}

void TFormYarvMain::CloseSplash() {
    if (splash_) splash_->CloseSplash();
}

void TFormYarvMain::HideSplash() {
    if (splash_) splash_->hide();
}

void TFormYarvMain::CreateHelperWindows(const std::string& programFile) {
    ProgressWindow();
    ProgressGifWindow();
    if (!startHelp_) {
        auto* help = new TFormStartHelp(programFile, this);
        connect(help, &QDialog::finished, this, [this] {
            if (startHelpClosed_) startHelpClosed_();
        });
        startHelp_ = help;
    }
    if (!logWindow_) logWindow_ = new TFormZyLog(this);
}

bool TFormYarvMain::HasStartHelp() const { return !startHelp_.isNull(); }

bool TFormYarvMain::StartHelpShown() const { return startHelp_ && startHelp_->isVisible(); }

void TFormYarvMain::ShowStartHelp() {
    if (!startHelp_) return;
    // Its "do not display" box starts unticked at every showing, as at start-up.
    if (auto* help = qobject_cast<TFormStartHelp*>(startHelp_.data())) help->TrCheckBoxDoNotDisplay->setChecked(false);
    startHelp_->show();
    startHelp_->raise();
}

void TFormYarvMain::RaiseStartHelp() {
    if (startHelp_) startHelp_->raise();
}

void TFormYarvMain::ActivateStartHelp() {
    if (startHelp_) startHelp_->activateWindow();
}

void TFormYarvMain::ShowAbout(const std::string& programFile) {
    TfrmAboutBox about(this);
    about.ShowAbout(programFile);
}

QWidget* TFormYarvMain::ActiveSheet() const { return AdvPageControlMain->currentWidget(); }
