#include "progressFrm.h"

namespace {

constexpr Qt::WindowFlags kBusyWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

void CentreOn(QWidget* window, const QWidget* owner) {
    if (owner == nullptr) return;
    const QRect frame = owner->frameGeometry();
    window->move(frame.x() + (frame.width() - window->width()) / 2, frame.y() + (frame.height() - window->height()) / 2);
}

}  // namespace

TFormProgress::TFormProgress(QWidget* owner) : QWidget(owner, kBusyWindowFlags) {
    setObjectName("FormProgress");
    setFixedSize(300, 144);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    FlashPlayerControlProgress = new TProgressAnimation(TProgressAnimation::TStyle::Ring, this);
    FlashPlayerControlProgress->setObjectName("FlashPlayerControlProgress");
    FlashPlayerControlProgress->setGeometry(0, 0, 300, 144);
    FormCreate();
}

void TFormProgress::FormCreate() {
    // Loaded once, rewound and stopped: BeginBusy only starts and stops it.
    FlashPlayerControlProgress->Rewind();
    FlashPlayerControlProgress->setContextMenuPolicy(Qt::NoContextMenu);
    FlashPlayerControlProgress->Stop();
}

void TFormProgress::PlaceOnFirstShow(const QWidget* owner) {
    if (placed_) return;
    placed_ = true;
    CentreOn(this, owner);
}

TFormProgressGif::TFormProgressGif(QWidget* owner) : QWidget(owner, kBusyWindowFlags) {
    setObjectName("FormProgressGif");
    setFixedSize(212, 34);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    JvGIFAnimator = new TProgressAnimation(TProgressAnimation::TStyle::Bar, this);
    JvGIFAnimator->setObjectName("JvGIFAnimator");
    JvGIFAnimator->setGeometry(8, 8, 196, 20);
}

void TFormProgressGif::PlaceOnFirstShow(const QWidget* owner) {
    if (placed_) return;
    placed_ = true;
    CentreOn(this, owner);
}
