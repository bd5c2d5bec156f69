/*
 * Builds the two borderless busy windows and the panel they share, which shows how a piece of work
 * is getting on. ShowWork hands the work to the panel through Attach; from then on a timer makes
 * Refresh read the work's state and rewrite the labels, and a click on the button sends a cancel
 * request back through the same object. The panel keeps only a raw pointer, so Attach(nullptr) has
 * to come before the work object is destroyed, or the next tick reads freed memory.
 */
#include "generator/progressFrm.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cstdint>
#include <QVBoxLayout>

#include "engine/WorkProgress.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The text of a step in the current language.
std::string StepText(TWorkStep step) {
    switch (step) {
        case TWorkStep::None: return {};
        case TWorkStep::StoringFiles: return GetLang().GetText(GeneratorText::StepStoringFiles);
        case TWorkStep::CheckingProject: return GetLang().GetText(GeneratorText::StepCheckingProject);
        case TWorkStep::CompactingProject: return GetLang().GetText(GeneratorText::StepCompactingProject);
        case TWorkStep::WritingDataFiles: return GetLang().GetText(GeneratorText::StepWritingDataFiles);
        case TWorkStep::WritingDataFile: return GetLang().GetText(GeneratorText::StepWritingDataFile);
        case TWorkStep::EncryptingVideos: return GetLang().GetText(GeneratorText::StepEncryptingVideos);
        case TWorkStep::CopyingFiles: return GetLang().GetText(GeneratorText::StepCopyingFiles);
        case TWorkStep::PackingProgram: return GetLang().GetText(GeneratorText::StepPackingProgram);
    }
    // Reached only by a value that matches none of the cases. With no default label, a compiler
    // that checks enum switches can report a step added later.
    return {};
}

constexpr Qt::WindowFlags kBusyWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

}  // namespace

TWorkProgressPanel::TWorkProgressPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("WorkProgressPanel");
    LabelWorkStep = new QLabel(this);
    LabelWorkStep->setObjectName("LabelWorkStep");
    LabelWorkCount = new QLabel(this);
    LabelWorkCount->setObjectName("LabelWorkCount");
    ButtonWorkCancel = new QPushButton(this);
    ButtonWorkCancel->setObjectName("ButtonWorkCancel");
    auto* row = new QHBoxLayout;
    // The stretch of 1 gives the count label the spare width, which keeps the button at the right
    // edge.
    row->addWidget(LabelWorkCount, 1);
    row->addWidget(ButtonWorkCancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->addWidget(LabelWorkStep);
    column->addLayout(row);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &TWorkProgressPanel::Refresh);
    // The button goes dead after the first click, and Refresh runs at once so that the stopping
    // text appears without waiting for the next tick.
    connect(ButtonWorkCancel, &QPushButton::clicked, this, [this] {
        if (!progress_) return;
        progress_->Cancel();
        ButtonWorkCancel->setEnabled(false);
        Refresh();
    });
    // A child hidden explicitly stays hidden when its parent is shown, so the panel appears only
    // through Attach.
    hide();
}

void TWorkProgressPanel::Attach(TWorkProgress* progress) {
    progress_ = progress;
    if (!progress_) {
        timer_->stop();
        hide();
        return;
    }
    // Set on each attach rather than once in the constructor, so the caption follows the language
    // in use now. Enabling is needed because a cancelled earlier work left the button disabled.
    ButtonWorkCancel->setText(QString::fromStdString(GetLang().GetText(GeneratorText::CancelButton)));
    ButtonWorkCancel->setEnabled(true);
    // Before show, so that the labels of an earlier work are not seen.
    Refresh();
    show();
    timer_->start();
}

void TWorkProgressPanel::Refresh() {
    if (!progress_) return;
    // A local copy, so the whole pass uses the same values even if the work moves on meanwhile.
    const TWorkProgressState state = progress_->State();
    const TLanguage& lang = GetLang();
    LabelWorkStep->setText(QString::fromStdString(state.CancelAsked ? lang.GetText(GeneratorText::Stopping) : StepText(state.Step)));
    std::string count;
    // Both numbers must be above zero: with a total of 12 and number 0 the count stays empty.
    if (state.Total > 0 && state.Number > 0)
        count = lang.GetTextFmt(GeneratorText::FilesOfTotal, {std::to_string(state.Number), std::to_string(state.Total)});
    // A long single file (or a step without files, such as compacting) shows its bytes.
    constexpr std::int64_t kMB = 1 << 20;
    // Whole megabytes, rounded down: 5767168 of 10485760 bytes gives 5 and 10. The threshold keeps
    // the total at 1 or more, and min stops the first number from passing the second.
    if (state.BytesTotal >= kMB) {
        const std::string bytes = lang.GetTextFmt(
            GeneratorText::BytesOfTotal,
            {std::to_string(std::min(state.BytesDone, state.BytesTotal) / kMB), std::to_string(state.BytesTotal / kMB)});
        count = count.empty() ? bytes : count + " \u00B7 " + bytes;
    }
    LabelWorkCount->setText(QString::fromStdString(count));
    LabelWorkCount->setToolTip(QString::fromStdString(state.Current));
}

TFormProgress::TFormProgress(QWidget* owner) : QWidget(owner, kBusyWindowFlags) {
    setObjectName("FormProgress");
    setFixedSize(300, 144);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    FlashPlayerControlProgress = new TProgressAnimation(TProgressAnimation::TStyle::Ring, this);
    FlashPlayerControlProgress->setObjectName("FlashPlayerControlProgress");
    FlashPlayerControlProgress->setGeometry(0, 0, 300, 144);
    WorkProgressPanel = new TWorkProgressPanel(this);
    // Placed just below the initial height of 144, so it lies outside the window until ShowWork
    // enlarges it.
    WorkProgressPanel->setGeometry(0, 144, 300, TWorkProgressPanel::kHeight);
    FormCreate();
}

void TFormProgress::ShowWork(TWorkProgress* progress) {
    WorkProgressPanel->Attach(progress);
    // With work attached the height is 144 + 64 = 208; without it the window shrinks back to the
    // animation.
    setFixedSize(300, 144 + (progress ? TWorkProgressPanel::kHeight : 0));
}

void TFormProgress::FormCreate() {
    // Loaded once, rewound and stopped: BeginBusy only starts and stops it.
    FlashPlayerControlProgress->Rewind();
    FlashPlayerControlProgress->setContextMenuPolicy(Qt::NoContextMenu);
    FlashPlayerControlProgress->Stop();
}

TFormProgressGif::TFormProgressGif(QWidget* owner) : QWidget(owner, kBusyWindowFlags) {
    setObjectName("FormProgressGif");
    setFixedSize(212, 34);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    JvGIFAnimator = new TProgressAnimation(TProgressAnimation::TStyle::Bar, this);
    JvGIFAnimator->setObjectName("JvGIFAnimator");
    JvGIFAnimator->setGeometry(8, 8, 196, 20);
    WorkProgressPanel = new TWorkProgressPanel(this);
    WorkProgressPanel->setGeometry(0, 34, 300, TWorkProgressPanel::kHeight);
}

void TFormProgressGif::ShowWork(TWorkProgress* progress) {
    WorkProgressPanel->Attach(progress);
    // Wide enough for the step and the count; the animation stays where it is.
    if (progress) {
        // Gives 300 by 98. The panel is already 300 wide, more than the 212 of the bare window, so
        // the width has to grow as well.
        setFixedSize(300, 34 + TWorkProgressPanel::kHeight);
    } else {
        setFixedSize(212, 34);
    }
}
