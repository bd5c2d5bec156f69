/*
 * Builds the video sheet as one column, top to bottom: a heading, then three captioned edit fields
 * whose pointers are kept in the public members.
 */
#include "generator/YarvVideoPage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvVideoPage::TYarvVideoPage(QTabWidget* pages) {
    AdvTabSheetDataVideo = Sheet(pages, "AdvTabSheetDataVideo");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataVideo);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label59", TextId(1969)));
    // Each field under its caption.
    const auto field = [body, column](const char* label, int tag, const char* name) {
        column->addWidget(Label(body, label, tag));
        QLineEdit* edit = Edit(body, name);
        column->addWidget(edit);
        return edit;
    };
    EditVideoStreamingURL = field("LabelVideoStreamingURL", TextId(1977), "EditVideoStreamingURL");
    EditVideoCodecLink = field("LabelVideoCodecLink", TextId(1975), "EditVideoCodecLink");
    EditVideoCodecName = field("LabelVideoCodecName", TextId(1976), "EditVideoCodecName");
    // The stretch takes up the spare height, so the fields stay together at the top of a tall
    // sheet.
    column->addStretch(1);
}
