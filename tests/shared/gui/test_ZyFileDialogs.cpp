// File and folder dialogs behind their seam: filters in Qt form, recorded and answered dialogs,
// and the cancelling default that never blocks.

#include <gtest/gtest.h>

#include "ZyFileDialogs.h"

namespace {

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

}  // namespace
