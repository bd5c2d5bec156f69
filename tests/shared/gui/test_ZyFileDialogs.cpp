// File and folder dialogs behind their seam: filters in Qt form, recorded and answered dialogs,
// and the cancelling default that never blocks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/common/TestSupport.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/gui/ZyQtTranslations.h"
#include "shared/core/drellLanguage.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "filedialogs_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(ZyFileDialogs, WindowsFiltersBecomeQtFilters) {
    EXPECT_EQ(QtNameFilter("Halvery Files|*.qrn|Any file|*.*"), "Halvery Files (*.qrn);;Any file (*)");
    EXPECT_EQ(QtNameFilter("JPEG Image File (*.jpg)|*.jpg;*.jpeg"), "JPEG Image File (*.jpg) (*.jpg *.jpeg)");
    EXPECT_EQ(QtNameFilter(""), "");
    EXPECT_EQ(QtNameFilter("Only a description"), "");  // no pattern: nothing usable
}

TEST(ZyFileDialogs, RecordedAnswersAndCancel) {
    std::string chosen = "unchanged";
    TFileDialogRequest request;
    request.Title = "Pick";
    // Without a presenter every dialog is cancelled.
    EXPECT_FALSE(RunOpenFileDialog(request, chosen));
    EXPECT_EQ(chosen, "unchanged");

    TRecordingFileDialogPresenter recorder;
    {
        TScopedFileDialogPresenter scope(&recorder);
        recorder.Answers = {"/a/b.qrn", "", "/folder"};
        EXPECT_TRUE(RunOpenFileDialog(request, chosen));
        EXPECT_EQ(chosen, "/a/b.qrn");
        EXPECT_FALSE(RunOpenFileDialog(request, chosen));  // "" cancels
        EXPECT_TRUE(RunSelectFolderDialog(request, chosen));
        EXPECT_EQ(chosen, "/folder");
        EXPECT_FALSE(RunSelectFolderDialog(request, chosen));  // queue empty
        ASSERT_EQ(recorder.Shown.size(), 4u);
        EXPECT_EQ(recorder.Shown[0].Kind, TFileDialogRequest::TKind::OpenFile);
        EXPECT_EQ(recorder.Shown[2].Kind, TFileDialogRequest::TKind::SelectFolder);
    }
    EXPECT_EQ(&GetFileDialogPresenter() == &recorder, false);
}

// The Qt dialog speaks the program's language: its list gives sizes and dates in the locale of
// the program's language, not in the system's.
TEST(ZyFileDialogs, QtDialogShowsDatesAndSizesInTheProgramsLanguage) {
    App();
    testsupport::TempDir dir{"dialogdates"};
    const std::filesystem::path file = dir / "report.txt";
    std::ofstream(file) << std::string(2048, 'x');
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 30));
    std::filesystem::last_write_time(
        file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when.toSecsSinceEpoch())));
    for (const int language : {kLanguageGerman, kLanguageEnglish}) {
        SCOPED_TRACE(language);
        InstallQtTranslations(language);
        const QLocale locale = LocaleOfLanguage(language);
        EXPECT_EQ(QLocale().language(), locale.language());
        QString date;
        QString size;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            auto* view = dialog->findChild<QTreeView*>("treeView");
            if (view == nullptr || view->model()->rowCount(view->rootIndex()) < 1) return;
            const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
            size = row.siblingAtColumn(1).data().toString();
            date = row.siblingAtColumn(3).data().toString();
            dialog->reject();
        });
        poll.start(20);
        TQtFileDialogPresenter presenter;
        TFileDialogRequest request;
        request.InitialFolder = dir.str();
        std::string chosen;
        EXPECT_FALSE(presenter.Show(request, chosen));
        poll.stop();
        EXPECT_EQ(date, locale.toString(when, QLocale::ShortFormat));
        EXPECT_EQ(size, locale.formattedDataSize(2048));
    }
    EXPECT_EQ(LocaleOfLanguage(0), QLocale::system());
    EXPECT_EQ(LocaleOfLanguage(180000).language(), QLocale::Greek);  // its table code "gr" is no ISO code
}

}  // namespace
