/*
 * Builds a separate top-level window with one read-only text box that fills it edge to edge;
 * FormCreate runs last because it clears the box the constructor has just made.
 */
#include "generator/ZyLogForm.h"

#include <QVBoxLayout>

TFormZyLog::TFormZyLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormZyLog");
    setWindowTitle(QStringLiteral("Log"));
    resize(472, 201);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mLog = new QPlainTextEdit(this);
    mLog->setObjectName("mLog");
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mLog);
    FormCreate();
}

void TFormZyLog::FormCreate() { mLog->clear(); }
