#pragma once
// TfrmInput: a one-line input dialog -- a label lblText, an edit EditRet, ButtonOK (its click
// copies the edit's text into the result text and closes with OK) and ButtonCancel.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInput(QWidget* owner = nullptr);

    // The edit's text at the moment ButtonOK was pressed.
    QString ResultText;

    QLabel* lblText = nullptr;
    QLineEdit* EditRet = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
};
