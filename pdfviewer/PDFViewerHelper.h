#pragma once
// TPDFViewerHelper: every call the reader makes into the PDF viewer control. No instances and no
// state of its own (the active document's id is kept process-wide for the bar and pane calls):
// each operation takes the control first, catches the control's failures and logs them.
//
// Only OpenFromStream without a stream, and the control's own failures inside the two open
// operations, leave an operation as exceptions; the viewer window handles them.

#include <string>

#include "pdfviewer/PdfControlTypes.h"

class TPDFViewerHelper {
public:
    TPDFViewerHelper() = delete;

    // The active document's id (-1: none), set by the viewer window after opening.
    static int ActiveDocumentId;

    // "Documents[#3].View.Panes["Bookmarks"].Visible", "View.Bars["Menu"].Visible", ...;
    // empty for a per-document name with id -1 and for a name that is not in the table.
    static std::string GetViewPath(const std::string& name, int documentId);

    static bool SetViewItemVisible(IPdfViewerControl* control, bool visible, const std::string& name);
    static void SetBookmarksVisible(IPdfViewerControl* control, bool visible);
    static void SetFindVisible(IPdfViewerControl* control, bool visible);
    static void SetSearchVisible(IPdfViewerControl* control, bool visible);
    static void SetPagesLayoutVisible(IPdfViewerControl* control, bool visible);
    static void SetFileVisible(IPdfViewerControl* control, bool visible);
    static void SetPagesNavigationVisible(IPdfViewerControl* control, bool visible);
    static void SetMenuVisible(IPdfViewerControl* control, bool visible);
    static void SetRotateViewVisible(IPdfViewerControl* control, bool visible);
    static void SetThumbnailsVisible(IPdfViewerControl* control, bool visible);
    static void SetZoomVisible(IPdfViewerControl* control, bool visible);
    static void SetStandardVisible(IPdfViewerControl* control, bool visible);

    // Verb "Set" on a path with a text value.
    static bool SetProperty(IPdfViewerControl* control, const std::string& value, const std::string& path);
    // Commands["<name>"].State := "Online" / "Offline".
    static bool SetCommandState(IPdfViewerControl* control, bool online, const std::string& commandName);

    static bool SetModified(IPdfViewerControl* control, bool modified);
    static bool IsModified(IPdfViewerControl* control);

    // Verb "SaveDocument" of the active document into the stream.
    static bool SaveDocumentToStream(IPdfViewerControl* control, const TPdfStream& stream);
    // Verb "OpenDocument"; the active document's id afterwards. A missing stream throws
    // EPdfControlError("stream is nil!").
    static int OpenFromStream(IPdfViewerControl* control, const TPdfStream& stream, const std::string& password);
    // A read-only stream on the file, then as OpenFromStream; the stream is handed back (empty
    // when it could not be created, and then the result is -1).
    static int OpenFromFile(IPdfViewerControl* control, const std::string& filePath, const std::string& password,
                            TPdfStream& stream);

    // 1 -> 1031, 2 -> -1, 3 -> 1036, 9 -> 3082, every other index -> 0.
    static int LocaleIdOf(int languageIndex);
    static void SetLocale(IPdfViewerControl* control, int languageIndex);

    // The control's own settings under HKCU\Software\Corvantis_PDF_Viewer\CtrlSettings.
    static void LoadSettings(IPdfViewerControl* control);
    static void SaveSettings(IPdfViewerControl* control);
};
