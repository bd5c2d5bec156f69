#pragma once
// The basic sheet (AdvTabSheetBasic): the product's name, maker, output name and version, and
// the project file's path and dates (read only).

#include <QLineEdit>
#include <QTabWidget>

class TYarvBasicPage {
public:
    explicit TYarvBasicPage(QTabWidget* pages);

    QWidget* AdvTabSheetBasic = nullptr;
    QLineEdit* EditProductname = nullptr;
    QLineEdit* EditOEM = nullptr;
    QLineEdit* EditOutputname = nullptr;
    QLineEdit* EditAppVersion = nullptr;
    QLineEdit* EditQrnFilePath = nullptr;
    QLineEdit* EditQrnFileCreationDate = nullptr;
    QLineEdit* EditQrnFileModifyDate = nullptr;
};
