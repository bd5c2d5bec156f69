#pragma once
// TFormZyLog: the hidden "Log" window of the generator, a read-only memo made empty at creation.
// It lives from start-up to the end of the program; nothing writes into it.

#include <QPlainTextEdit>
#include <QWidget>

class TFormZyLog : public QWidget {
    Q_OBJECT

public:
    explicit TFormZyLog(QWidget* parent = nullptr);

    void FormCreate();

    QPlainTextEdit* mLog = nullptr;
};
