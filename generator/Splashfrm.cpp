/*
 * Shows a start-up window whose timer walks through a table of step texts. The constructor builds
 * the widgets and FormCreate supplies a random interval rule if the caller gave none.
 * ShowSplashWindow then starts the timer and blocks in a local event loop until the first tick.
 * Each tick raises the step counter, shows that step's text and sets the wait before the next one.
 * After the first tick the caller's event loop has to run for further steps to appear, until
 * CloseSplash stops the timer.
 */
#include "generator/Splashfrm.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <random>

#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

struct TSplashStep {
    const char* Text;
    int Lower;
    int Upper;
};

constexpr TSplashStep kSteps[] = {
    {"Loading database...", 4, 8},
    {"Loading Multimedia Environment...", 3, 5},
    {"Loading Encription...", 3, 5},
    {"Loading Skins...", 5, 9},
    {"Loading Flash components...", 4, 7},
    {"Checking Flash environment...", 2, 4},
    {"Initializing Multimedia Environment...", 5, 10},
    {"Starting...", 6, 12},
};
constexpr TSplashStep kLaterStep = {"", 5, 10};

const TSplashStep& StepOf(int step) {
    // Steps count from 1, so step 1 is entry 0. Step 0 and steps past the table get kLaterStep,
    // which keeps any int a valid argument.
    if (step >= 1 && step <= static_cast<int>(std::size(kSteps))) return kSteps[step - 1];
    return kLaterStep;
}

// The product picture: drawn, so the program carries no picture file.
class TSplashPicture : public QWidget {
public:
    // The line under the product name is in the program's language; screen readers read it too.
    explicit TSplashPicture(QWidget* parent)
        : QWidget(parent), subTitle_(QString::fromStdString(GetLang().GetText(GeneratorText::ProductTagline))) {
        setAccessibleName(subTitle_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(24, 58, 112));
        sky.setColorAt(1, QColor(66, 129, 196));
        p.fillRect(rect(), sky);
        p.setPen(QPen(QColor(255, 255, 255, 60), 18));
        // No brush is set, so only the wide translucent outline shows, as a ring at the right.
        p.drawEllipse(QPointF(width() * 0.82, height() * 0.5), height() * 0.42, height() * 0.42);
        QFont title = font();
        title.setPointSize(34);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        // Both texts are centred vertically in shifted rectangles: raising the bottom by 20 lifts
        // the title by 10, and lowering the top by 60 drops the line below it by 30, which puts
        // their centres 40 pixels apart.
        p.drawText(rect().adjusted(28, 0, 0, -20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvantis"));
        QFont sub = font();
        sub.setPointSize(11);
        p.setFont(sub);
        p.setPen(QColor(220, 232, 248));
        p.drawText(rect().adjusted(32, 60, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, subTitle_);
    }

private:
    QString subTitle_;
};

}  // namespace

std::string SplashStepText(int step) { return StepOf(step).Text; }
int SplashStepMinSeconds(int step) { return StepOf(step).Lower; }
int SplashStepMaxSeconds(int step) { return StepOf(step).Upper; }

int SplashNextIntervalMs(int step, int randomDraw) {
    const int lower = SplashStepMinSeconds(step);
    const int span = (SplashStepMaxSeconds(step) - lower) * 1000;
    // Adding span before the second remainder brings a negative draw into range, and the test
    // avoids a remainder by zero. Step 1 has a lower bound of 4 s and a span of 4000: a draw of
    // 9500 leaves 1500, so 5500 ms; a draw of -1 leaves 3999, so 7999 ms. The upper bound itself
    // is not reached.
    const int draw = span > 0 ? ((randomDraw % span) + span) % span : 0;
    return lower * 1000 + draw;
}

std::string ProductCopyrightNotice() {
    return "Copyright \u00a9 " + GetLang().GetText(GeneratorText::CopyrightNotice);
}

TfrmSplash::TfrmSplash(QWidget* owner, TSplashTiming timing)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), timing_(std::move(timing)) {
    setObjectName("frmSplash");
    setFixedSize(514, 322);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PanelPicture = new TSplashPicture(this);
    PanelPicture->setObjectName("PanelPicture");
    layout->addWidget(PanelPicture, 1);

    auto* lower = new QWidget(this);
    lower->setObjectName("PanelBottom");
    lower->setFixedHeight(87);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(16, 8, 16, 8);
    LabelVersion = new QLabel(lower);
    LabelVersion->setObjectName("LabelVersion");
    LabelCopyright = new QLabel(lower);
    LabelCopyright->setObjectName("LabelCopyright");
    LabelProgress = new QLabel(lower);
    LabelProgress->setObjectName("LabelProgress");
    LabelProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lowerLayout->addWidget(LabelVersion);
    lowerLayout->addWidget(LabelCopyright);
    lowerLayout->addWidget(LabelProgress);
    layout->addWidget(lower);

    TimerX = new QTimer(this);
    TimerX->setObjectName("TimerX");
    TimerX->setInterval(timing_.FirstIntervalMs);
    connect(TimerX, &QTimer::timeout, this, &TfrmSplash::TimerXTimer);
    FormCreate();
}

void TfrmSplash::FormCreate() {
    stepCounter_ = 0;
    // A rule passed in by the caller is kept.
    if (!timing_.NextIntervalMs) {
        // Seeded from the clock: the steps only have to look irregular.
        auto engine = std::make_shared<std::minstd_rand>(
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        // The engine is shared because std::function copies its target; copies then continue one
        // sequence instead of repeating it.
        timing_.NextIntervalMs = [engine](int step) {
            return SplashNextIntervalMs(step, static_cast<int>((*engine)() & 0x7fffffff));
        };
    }
}

void TfrmSplash::ShowSplashWindow(const std::string& versionText) {
    // Cleared so that the wait below is for a tick of this showing; the step counter is not reset.
    ticked_ = false;
    LabelCopyright->setText(QString::fromStdString(ProductCopyrightNotice()));
    LabelVersion->setText(QString::fromStdString("Version " + versionText));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres within the area left free by task bars: 1920 x 1040 at the origin gives 703,
        // 359.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    // Ticks change the interval, so the first one is set again here.
    TimerX->setInterval(timing_.FirstIntervalMs);
    TimerX->start();
    // Creation of the main window goes on after the first step, as the splash promises.
    QEventLoop loop;
    // The constructor connected TimerXTimer earlier and slots run in connection order, so the step
    // text is set before the loop quits.
    QMetaObject::Connection quit = connect(TimerX, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Quitting a loop that is not yet running has no effect, so a tick that came before this point
    // must skip the wait.
    if (!ticked_) loop.exec();
    disconnect(quit);
}

void TfrmSplash::TimerXTimer() {
    ++stepCounter_;
    ticked_ = true;
    LabelProgress->setText(QString::fromStdString(SplashStepText(stepCounter_)));
    // Setting the interval of a running timer restarts it, so the new wait counts from this tick.
    TimerX->setInterval(timing_.NextIntervalMs(stepCounter_));
}

void TfrmSplash::CloseSplash() {
    TimerX->stop();
    close();
}
