/*
 * Builds the start help dialog and opens web pages from its links. The constructor creates the
 * widgets from top to bottom, giving the texts and buttons a text id as tag, and ends with
 * FormCreate, which reads the program's version, translates the form and fills in the version
 * label. A click on a topic link turns a page name into a full address with TopicAddress and
 * passes it to OpenDocument. Closing by the button, the window frame or Escape leads to FormClose,
 * which stores the choice made in the check box.
 */
#include "generator/starthelpFrm.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "generator/YarvWidgets.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/applicationinfo.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "shared/gui/languageForms.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The banner is drawn with the same width, so a change here resizes both together.
constexpr int kClientWidth = 584;
constexpr int kClientHeight = 718;

// The banner across the top of the window.
QPixmap TopPicture() {
    // A new pixmap has undefined content, so the gradient has to cover the whole rectangle before
    // the text is drawn.
    QPixmap picture(kClientWidth, 110);
    QPainter p(&picture);
    // Start and end differ only in x, so the colour runs from left to right.
    QLinearGradient fill(0, 0, kClientWidth, 0);
    fill.setColorAt(0, QColor(24, 58, 112));
    fill.setColorAt(1, QColor(66, 129, 196));
    p.fillRect(picture.rect(), fill);
    QFont f;
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(picture.rect().adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Corvantis"));
    return picture;
}

// Returns the pointer with its own type, so a widget can be created, named, tagged and stored in
// one expression.
template <typename T>
T* Tagged(T* widget, const char* name, int tag) {
    widget->setObjectName(QString::fromLatin1(name));
    SetControlTag(widget, tag);
    return widget;
}

// A heading is bold and 1.3 times the size of the label's font, so 10 points become 13. This needs
// a font sized in points, because pointSizeF gives -1 for one sized in pixels.
QLabel* TextLabel(QWidget* parent, const char* name, int tag, bool heading = false) {
    auto* label = Tagged(new QLabel(parent), name, tag);
    label->setWordWrap(true);
    if (heading) {
        QFont f = label->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        label->setFont(f);
    }
    return label;
}

}  // namespace

// programFile_ is set in the initialiser list because FormCreate, called at the end of the body,
// already reads it.
TFormStartHelp::TFormStartHelp(const std::string& programFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      programFile_(programFile) {
    setObjectName("FormStartHelp");
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    ImageTop = new QLabel(this);
    ImageTop->setObjectName("ImageTop");
    ImageTop->setPixmap(TopPicture());
    column->addWidget(ImageTop);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(24, 8, 24, 0);
    body->setSpacing(4);
    // The body takes the height left under the banner, which the stretch near the end of the
    // column then uses up.
    column->addLayout(body, 1);

    // Creates one link button, connects it to a member function and appends it to the body. The
    // order of the calls is therefore the order on screen, and spacing and headings have to be
    // added between them at the right moment.
    auto link = [this, body](const char* name, int tag, void (TFormStartHelp::*handler)()) {
        auto* button = Tagged(new QPushButton(this), name, tag);
        MakeLinkButton(button);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        body->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    LabelInfo = TextLabel(this, "LabelInfo", TextId(1401));
    body->addWidget(LabelInfo);
    body->addSpacing(8);
    LabelGettingStarted = TextLabel(this, "LabelGettingStarted", TextId(1402), true);
    body->addWidget(LabelGettingStarted);
    using F = TFormStartHelp;
    JvTransparentButtonQuickStart = link("JvTransparentButtonQuickStart", TextId(1403), &F::JvTransparentButtonQuickStartClick);
    JvTransparentButtonWhichFiles = link("JvTransparentButtonWhichFiles", TextId(1404), &F::JvTransparentButtonWhichFilesClick);
    JvTransparentButtonBootableCD = link("JvTransparentButtonBootableCD", TextId(1405), &F::JvTransparentButtonBootableCDClick);
    JvTransparentButtonConvertWord = link("JvTransparentButtonConvertWord", TextId(1406), &F::JvTransparentButtonConvertWordClick);
    JvTransparentButtonConvertPDF = link("JvTransparentButtonConvertPDF", TextId(1407), &F::JvTransparentButtonConvertPDFClick);
    JvTransparentButtonConvertPPT = link("JvTransparentButtonConvertPPT", TextId(1408), &F::JvTransparentButtonConvertPPTClick);
    // The text ids are not consecutive: 1409 and 1411 are not used in this form, so a tag cannot
    // be worked out from a link's position.
    JvTransparentButtonDistributeNetwork =
        link("JvTransparentButtonDistributeNetwork", TextId(1410), &F::JvTransparentButtonDistributeNetworkClick);
    body->addSpacing(8);
    LabelCheckForUpdates = TextLabel(this, "LabelCheckForUpdates", TextId(1412), true);
    body->addWidget(LabelCheckForUpdates);
    LabelYourVersionIs = TextLabel(this, "LabelYourVersionIs", TextId(1413));
    body->addWidget(LabelYourVersionIs);
    JvTransparentButtonCheckForUpdates =
        link("JvTransparentButtonCheckForUpdates", TextId(1414), &F::JvTransparentButtonCheckForUpdatesClick);
    body->addSpacing(8);
    LabelQuestions = TextLabel(this, "LabelQuestions", TextId(1415));
    body->addWidget(LabelQuestions);
    JvTransparentButtonKnowledgeBase =
        link("JvTransparentButtonKnowledgeBase", TextId(1416), &F::JvTransparentButtonKnowledgeBaseClick);
    JvTransparentButtonHomepage = link("JvTransparentButtonHomepage", TextId(1418), &F::JvTransparentButtonHomepageClick);
    // Takes up the spare height, which pushes the check box and the close button to the bottom.
    body->addStretch(1);
    TrCheckBoxDoNotDisplay = Tagged(new QCheckBox(this), "TrCheckBoxDoNotDisplay", TextId(1417));
    body->addWidget(TrCheckBoxDoNotDisplay);
    ButtonClose = Tagged(new QPushButton(this), "ButtonClose", TextId(1005));
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
    body->addWidget(ButtonClose, 0, Qt::AlignRight);
    // Has to stay last: it writes to LabelYourVersionIs and translates the form, so the widgets
    // must exist by then.
    FormCreate();
}

// Fills the three strings that the addresses and the version label are made from. TopicAddress
// gives a complete address only after this has run.
void TFormStartHelp::FormCreate() {
    HelpVersionText = GetShortVersionString(programFile_);
    FullVersionText = GetFileVersionString(programFile_);
    TLanguage& lang = GetLang();
    // German selects "1000"; every other language gets the "2000" pages.
    HelpLanguageNumber = lang.GetLanguageId() == kLanguageGerman ? "1000" : "2000";
    TranslateForm(lang, this);
    // Follows TranslateForm, so the text with the version filled in is the one that stays on the
    // label.
    LabelYourVersionIs->setText(
        QString::fromStdString(lang.GetTextFmt(GeneratorText::YourVersion, {FullVersionText})));
}

// One closing can pass through here twice, because QDialog::closeEvent rejects a visible dialog
// and so reaches done as well. The second pass only stores the same value again.
void TFormStartHelp::FormClose() {
    // Only a ticked box changes the setting; an unticked one leaves it as it is.
    if (!TrCheckBoxDoNotDisplay->isChecked()) return;
    // Without a settings object the tick is dropped silently and the window still closes.
    if (TDrellIni* ini = GetDrellIni()) ini->ShowHelpAtStart->SetBoolean(false);
}

// Uses close rather than hide, so that closeEvent runs and the check box is taken into account.
void TFormStartHelp::ButtonCloseClick() { close(); }

void TFormStartHelp::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TFormStartHelp::done(int result) {
    // Escape and reject end here without a close event.
    FormClose();
    QDialog::done(result);
}

// With version "3.2", German and the page "convert_pdf.htm", the base address is followed by
// "3.2/generator/help1000/index.html?convert_pdf.htm". Nothing is put between base and version, so
// a separator needed there has to be part of the base.
std::string TFormStartHelp::TopicAddress(const std::string& page) const {
    return GetHelpBaseAddress() + HelpVersionText + "/generator/help" + HelpLanguageNumber + "/index.html?" + page;
}

void TFormStartHelp::JvTransparentButtonQuickStartClick() { OpenDocument(TopicAddress("video_tutorial.htm")); }
void TFormStartHelp::JvTransparentButtonWhichFilesClick() { OpenDocument(TopicAddress("supported_file_types.htm")); }
void TFormStartHelp::JvTransparentButtonBootableCDClick() { OpenDocument(TopicAddress("howto_makecd.htm")); }
void TFormStartHelp::JvTransparentButtonConvertWordClick() {
    OpenDocument(TopicAddress("convert_officedocuments.htm"));
}
void TFormStartHelp::JvTransparentButtonConvertPDFClick() { OpenDocument(TopicAddress("convert_pdf.htm")); }
void TFormStartHelp::JvTransparentButtonConvertPPTClick() { OpenDocument(TopicAddress("convert_ppt.htm")); }
void TFormStartHelp::JvTransparentButtonDistributeNetworkClick() { OpenDocument(TopicAddress("howto_network.htm")); }
// This link and the next two take their whole address from a function, so they do not depend on
// the version or language number gathered in FormCreate.
void TFormStartHelp::JvTransparentButtonCheckForUpdatesClick() { OpenDocument(GetUpdateInfoAddress()); }
void TFormStartHelp::JvTransparentButtonKnowledgeBaseClick() { OpenDocument(GetKnowledgeBaseAddress()); }
void TFormStartHelp::JvTransparentButtonHomepageClick() { OpenDocument(GetProductWebAddress()); }
