#pragma once
// TFormErrorShow: the modal error window of the log's error report. It shows the error id after
// "Code:", the message (and, with an exception, the error list) in a read-only memo, a picture
// for the error kind and an OK button; its caption is the kind's name.
//
// TQtErrorPresenter draws it for TLog::ReportError (install it with SetErrorPresenter). A report
// made on a worker thread is handed to the GUI thread and the worker waits until the window has
// been closed; so the GUI thread must keep its events flowing while workers run (it does: the
// callers of workers wait in an event loop). Without a QApplication nothing is shown.

#include <QDialog>
#include <QPixmap>
#include <QVector>

#include "shared/core/ZyLog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormErrorShow : public QDialog {
    Q_OBJECT

public:
    explicit TFormErrorShow(QWidget* parent = nullptr);

    // TLog.ShowErrorForm without the showing: id, memo lines, caption and picture of a report.
    void ShowReport(const TErrorReport& report);

    // Controls, named as in the form (objectName).
    QLabel* LabelCode = nullptr;        // "Code:"
    QLabel* LabelErrornr = nullptr;
    QLabel* ImageError = nullptr;       // the 81 x 81 picture, stretched
    QPlainTextEdit* MemoError = nullptr;
    QPushButton* ButtonOK = nullptr;
    // One 81 x 81 picture per error kind, indexed by the kind.
    QVector<QPixmap> ImageListError;

private:
    void FormCreate();
};

class TQtErrorPresenter : public IErrorPresenter {
public:
    void ShowError(const TErrorReport& report) override;
};
