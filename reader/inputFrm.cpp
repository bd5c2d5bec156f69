/*
 * Builds the modal input dialog in its constructor and wires its two buttons, of which only OK
 * stores the typed text before closing.
 */
#include "reader/inputFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInput::TfrmInput(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmInput"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    EditRet = new QLineEdit(this);
    EditRet->setObjectName(QStringLiteral("EditRet"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // As the default button it is also pressed by Enter in the edit.
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addWidget(lblText);
    layout->addWidget(EditRet);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // Copied before accept, so the text is already set when the dialog's finishing signals
        // run.
        ResultText = EditRet->text();
        accept();
    });
    // Cancelling leaves ResultText as it was, so the dialog's result code must be checked first.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}
