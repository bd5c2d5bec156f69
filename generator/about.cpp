#include "generator/about.h"

#include <QPainter>
#include <QVBoxLayout>

#include "generator/Splashfrm.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/applicationinfo.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

// Painted in code, so no picture file is needed. The transparent fill keeps the corners outside
// the rounded square see-through, and the square leaves 4 pixels free on each side: 4 + 120 + 4 =
// 128.
QPixmap ProductPicture() {
    QPixmap picture(128, 128);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, QColor(24, 58, 112));
    fill.setColorAt(1, QColor(66, 129, 196));
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    QFont f;
    f.setPixelSize(72);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 128, 128), Qt::AlignCenter, QStringLiteral("C"));
    return picture;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TfrmAboutBox::TfrmAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAboutBox");
    setFixedSize(369, 392);
    auto* column = new QVBoxLayout(this);
    auto* upper = new QWidget(this);
    upper->setObjectName("Panel1");
    auto* upperColumn = new QVBoxLayout(upper);
    ImageProduct = MakeLabel(upper, "ProgramIcon");
    ImageProduct->setPixmap(ProductPicture());
    ImageProduct->setAlignment(Qt::AlignCenter);
    ProductName = MakeLabel(upper, "ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    // The size follows the font the label starts with: 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ProductName->setFont(bold);
    JvHotLinkInfo = MakeLabel(upper, "JvHotLinkInfo");
    JvHotLinkInfo->setOpenExternalLinks(false);
    Version = MakeLabel(upper, "Version");
    Copyright = MakeLabel(upper, "Copyright");
    // The order in this list is the order from top to bottom.
    for (QLabel* l : {ImageProduct, ProductName, JvHotLinkInfo, Version, Copyright}) upperColumn->addWidget(l);
    column->addWidget(upper);
    auto* lower = new QWidget(this);
    lower->setObjectName("Panel2");
    auto* lowerColumn = new QVBoxLayout(lower);
    Comments = MakeLabel(lower, "Comments");
    LabelTracker = MakeLabel(lower, "LabelTracker");
    LabelAcknoledge = MakeLabel(lower, "LabelAcknoledge");
    for (QLabel* l : {Comments, LabelTracker, LabelAcknoledge}) lowerColumn->addWidget(l);
    // Stretch 1 gives the spare height to the lower panel, so the upper one keeps its natural
    // size.
    column->addWidget(lower, 1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName("OKButton");
    column->addWidget(OKButton, 0, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Changing a window flag hides a window that is already visible, so this belongs before the
    // first showing.
    FormCreate();
}

void TfrmAboutBox::FormCreate() {
    // On top of the window order, where it was placed.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TfrmAboutBox::FillAbout(const std::string& programFile) {
    TLanguage& lang = GetLang();
    setWindowTitle(QString::fromStdString(lang.GetText(GeneratorText::InfoTitle)));
    ProductName->setText(QString::fromStdString(lang.GetText(GeneratorText::AboutTitle)));
    const QString web = QString::fromStdString(GetProductWebAddress());
    JvHotLinkInfo->setText(web);
    TApplicationInfo info;
    info.ReadFileInfo(programFile);
    // With 3, 1, 4 and 159 read from the file this gives "Version 3.1.4 Build 159 / " and the file
    // date after it.
    Version->setText(QString::fromStdString("Version " + std::to_string(info.Major) + "." + std::to_string(info.Minor) +
                                            "." + std::to_string(info.Release) + " Build " +
                                            std::to_string(info.Build) + " / " + info.FileDate));
    Copyright->setText(QString::fromStdString(ProductCopyrightNotice()));
    LabelTracker->setText(QString::fromStdString(lang.GetText(GeneratorText::ThirdPartyThanks)));
    LabelAcknoledge->setText(QString::fromStdString(lang.GetText(GeneratorText::TranslatorThanks)));
}

int TfrmAboutBox::ShowAbout(const std::string& programFile) {
    FillAbout(programFile);
    return exec();
}
