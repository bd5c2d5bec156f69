/*
 * Shows an error report in a fixed-size modal window and holds the calling thread until that
 * window closes. TQtErrorPresenter copies the report and, on the GUI thread, builds a new window,
 * fills it with ShowReport and runs it. The constructor draws one picture per kind into
 * ImageListError, which ShowReport indexes by the report's kind.
 */
#include "shared/gui/Zyerrfrm.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace {

constexpr int kPictureSize = 81;

// The pictures of the kinds: a coloured disc with a sign, from mild (debug) to deadly.
QPixmap KindPicture(int kind) {
    struct TLook {
        QColor colour;
        const char* sign;
    };
    // The row number is the kind, so the order matters. The index is not checked here: the
    // constructor's loop must not go past the last row.
    static const TLook looks[7] = {
        {QColor(128, 128, 128), "D"}, {QColor(40, 110, 200), "i"}, {QColor(230, 170, 0), "!"},
        {QColor(230, 110, 0), "!"},   {QColor(200, 30, 30), "X"},  {QColor(150, 0, 0), "!!"},
        {QColor(40, 0, 0), "X"},
    };
    QPixmap pixmap(kPictureSize, kPictureSize);
    // A new pixmap has undefined content; the transparent fill lets the background show around the
    // disc.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(looks[kind].colour);
    // A margin of 4 pixels on each side leaves a disc 73 pixels wide in the 81-pixel square.
    p.drawEllipse(QRectF(4, 4, kPictureSize - 8, kPictureSize - 8));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kPictureSize, kPictureSize), Qt::AlignCenter, QString::fromLatin1(looks[kind].sign));
    return pixmap;
}

}  // namespace

TFormErrorShow::TFormErrorShow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormErrorShow"));
    setWindowTitle(QStringLiteral("Error"));
    setModal(true);
    setFixedSize(380, 156);

    LabelCode = new QLabel(QStringLiteral("Code:"), this);
    LabelCode->setObjectName(QStringLiteral("LabelCode"));
    LabelCode->move(8, 4);

    LabelErrornr = new QLabel(this);
    LabelErrornr->setObjectName(QStringLiteral("LabelErrornr"));
    LabelErrornr->setGeometry(40, 4, 250, 16);
    LabelErrornr->setTextFormat(Qt::PlainText);

    ImageError = new QLabel(this);
    ImageError->setObjectName(QStringLiteral("ImageError"));
    ImageError->setGeometry(296, 12, kPictureSize, kPictureSize);
    ImageError->setScaledContents(true);

    MemoError = new QPlainTextEdit(this);
    MemoError->setObjectName(QStringLiteral("MemoError"));
    MemoError->setGeometry(4, 28, 269, 121);
    MemoError->setReadOnly(true);
    MemoError->setFrameShape(QFrame::NoFrame);
    MemoError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo takes no keyboard focus, so Enter stays with the default button, OK.
    MemoError->setFocusPolicy(Qt::NoFocus);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(300, 124, 75, 25);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(1); });

    ImageListError.reserve(7);
    for (int kind = 0; kind < 7; ++kind) ImageListError.push_back(KindPicture(kind));

    FormCreate();
}

void TFormErrorShow::FormCreate() {
    // Qt lays the form out in device-independent pixels, so it keeps its designed size at any
    // screen resolution without scaling of its own. Centred on the screen, as designed.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out taskbars. For an area of 1920 x 1040 at (0, 0) the centre
        // is (959, 519), and taking off half of 380 x 156 puts the window at (769, 441).
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormErrorShow::ShowReport(const TErrorReport& report) {
    LabelErrornr->setText(QString::fromStdString(report.ErrorId));
    MemoError->clear();
    QStringList lines;
    for (const std::string& line : report.MemoLines()) lines << QString::fromStdString(line);
    MemoError->setPlainText(lines.join(QLatin1Char('\n')));
    setWindowTitle(QString::fromStdString(report.KindName));

    QPixmap picture(kPictureSize, kPictureSize);
    // This fill shows around the disc, and it is the whole picture when the kind lies outside the
    // list.
    picture.fill(palette().color(QPalette::Button));
    if (report.Kind >= 0 && report.Kind < ImageListError.size()) {
        QPainter p(&picture);
        p.drawPixmap(0, 0, ImageListError[report.Kind]);
    }
    ImageError->setPixmap(picture);
}

void TQtErrorPresenter::ShowError(const TErrorReport& report) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a widget application, or while it is shutting down, the report is dropped silently.
    if (!app || QCoreApplication::closingDown()) return;
    // The lambda carries its own copy of the report, so it does not depend on the caller's object.
    auto show = [report] {
        try {
            TFormErrorShow form;
            form.ShowReport(report);
            form.exec();
        } catch (...) {
            // A window that cannot be drawn must not take the program down with it.
        }
    };
    // A blocking queued call from the GUI thread to itself would deadlock, so there the window is
    // run directly. Another thread waits until the user closes the window; this needs a running
    // event loop on the GUI thread, which must not itself be waiting for that thread.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}
