/*
 * Translates simple calls into the property paths and verbs that the PDF viewer control
 * understands. The bar and pane setters build their path with GetViewPath from the shared
 * ActiveDocumentId, while the modified flag and saving ask the control for its active document at
 * the time of the call. Setters and savers log a failure and go on, some of them reporting it as
 * false; the two open operations let exceptions through. ActiveDocumentId therefore has to be kept
 * up to date by whoever opens a document, as nothing here assigns it after the start.
 */
#include "pdfviewer/PDFViewerHelper.h"

#include <fstream>

#include "pdfviewer/PdfCommandModel.h"
#include "shared/core/ZyLog.h"

// One value for the whole process: if several controls are in use, it holds only the id that was
// set last.
int TPDFViewerHelper::ActiveDocumentId = -1;

namespace {

// Loading and saving share this constant, so settings are read back from where they were written.
// HKCU makes them separate for each Windows user.
const char* const kSettingsLocation = "HKCU\\Software\\Corvantis_PDF_Viewer\\CtrlSettings";

}  // namespace

// Looks the name up in the item table, then puts the path together from an optional document part,
// the pane or bar collection and the quoted name.
std::string TPDFViewerHelper::GetViewPath(const std::string& name, int documentId) {
    const int index = FindPdfViewItem(name);
    if (index < 0) return {};
    const TPdfViewItemInfo& item = PdfViewItemTable()[index];
    std::string path;
    if (!item.Global) {
        // Only -1 counts as no document. A global item skips this block, so it gets its path
        // whatever id is passed.
        if (documentId == -1) return {};
        path = "Documents[#" + std::to_string(documentId) + "].";
    }
    path += item.Pane ? "View.Panes[" : "View.Bars[";
    // The table's spelling, so the path reads the same whatever case the caller used.
    path += "\"" + std::string(item.Name) + "\"].Visible";
    return path;
}

// The general form behind the named setters below. A missing control is thrown as an exception so
// that it takes the same way through the log as a failure of the control itself.
bool TPDFViewerHelper::SetViewItemVisible(IPdfViewerControl* control, bool visible, const std::string& name) {
    try {
        if (!control) throw EPdfControlError("no control");
        TPdfValue out;
        // Visibility travels as a byte, 1 or 0. The verb call needs an output value, but it is not
        // read here.
        control->DoVerb(GetViewPath(name, ActiveDocumentId), "Set", TPdfValue::Byte(visible ? 1 : 0), out, 0);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error setting PDF property " + name, e);
        return false;
    }
}

// This and the other named setters down to SetStandardVisible do nothing when there is no control,
// whereas a direct call of SetViewItemVisible logs an error then. They also drop its result, so a
// failed change shows only in the log.
void TPDFViewerHelper::SetBookmarksVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Bookmarks");
}
void TPDFViewerHelper::SetFindVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Find");
}
void TPDFViewerHelper::SetSearchVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Search");
}
void TPDFViewerHelper::SetPagesLayoutVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "PagesLayout");
}
void TPDFViewerHelper::SetFileVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "File");
}
void TPDFViewerHelper::SetPagesNavigationVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "PagesNavigation");
}
void TPDFViewerHelper::SetMenuVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Menu");
}
void TPDFViewerHelper::SetRotateViewVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "RotateView");
}
void TPDFViewerHelper::SetThumbnailsVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Thumbnails");
}
void TPDFViewerHelper::SetZoomVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Zoom");
}
void TPDFViewerHelper::SetStandardVisible(IPdfViewerControl* control, bool visible) {
    if (control) SetViewItemVisible(control, visible, "Standard");
}

// The value comes before the path. Both are strings, so swapped arguments still compile.
bool TPDFViewerHelper::SetProperty(IPdfViewerControl* control, const std::string& value, const std::string& path) {
    try {
        if (!control) throw EPdfControlError("no control");
        TPdfValue out;
        control->DoVerb(path, "Set", TPdfValue::Text(value), out, 0);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error setting PDF property " + path + " Text: " + value, e);
        return false;
    }
}

bool TPDFViewerHelper::SetCommandState(IPdfViewerControl* control, bool online, const std::string& commandName) {
    try {
        if (!control) throw EPdfControlError("no control");
        // The command name goes between the quotes unchanged, so it must not contain a quote
        // itself.
        control->SetProperty("Commands[\"" + commandName + "\"].State", TPdfValue::Text(online ? "Online" : "Offline"),
                             0);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error setting Command property " + commandName, e);
        return false;
    }
}

bool TPDFViewerHelper::SetModified(IPdfViewerControl* control, bool modified) {
    try {
        if (!control) throw EPdfControlError("no control");
        // The document is looked up now instead of taken from ActiveDocumentId, so the flag goes
        // to the document that is active in the control at this moment.
        control->SetDocumentProperty(control->GetActiveDocument(), "Modified", TPdfValue::Byte(modified ? 1 : 0), 0);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error setting Modify property", e);
        return false;
    }
}

// False means either unmodified or that the query failed; only the log tells the two apart.
bool TPDFViewerHelper::IsModified(IPdfViewerControl* control) {
    try {
        if (!control) throw EPdfControlError("no control");
        return control->GetDocumentProperty(control->GetActiveDocument(), "Modified", 0).AsInt() != 0;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error getting Modify property", e);
        return false;
    }
}

// Works in two separately guarded stages. A failed lookup of the active document does not end the
// save: the id stays -1 and the verb is still tried with it. Without a control both stages log an
// error and the result is false.
bool TPDFViewerHelper::SaveDocumentToStream(IPdfViewerControl* control, const TPdfStream& stream) {
    int documentId = -1;
    try {
        if (!control) throw EPdfControlError("no control");
        documentId = control->GetActiveDocument();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error getting active document", e);
    }
    try {
        if (!control) throw EPdfControlError("no control");
        TPdfValue out;
        // The order in the array matters: the document id first, then the target stream.
        control->DoVerb("", "SaveDocument", TPdfValue::Array({TPdfValue::Int(documentId), TPdfValue::Stream(stream)}),
                        out, 0);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error saving document to stream", e);
        return false;
    }
}

int TPDFViewerHelper::OpenFromStream(IPdfViewerControl* control, const TPdfStream& stream,
                                     const std::string& password) {
    GetLog().Debug("load pdf directly from stream");
    // The stream is checked before the control, so with both missing the caller gets the stream
    // error. That one is logged here before it is thrown; a missing control is thrown without a
    // log entry.
    if (!stream) {
        GetLog().Error("stream is nil!");
        throw EPdfControlError("stream is nil!");
    }
    if (!control) throw EPdfControlError("no control");
    TPdfValue out;
    control->DoVerb("", "OpenDocument", TPdfValue::Array({TPdfValue::Stream(stream), TPdfValue::Text(password)}), out, 0);
    // The id is returned but not stored, so the caller has to put it into ActiveDocumentId before
    // using the bar and pane setters.
    return control->GetActiveDocument();
}

// There are two ways to fail: a file that cannot be opened gives -1, while a missing or failing
// control throws. In both cases the caller's stream is left empty.
int TPDFViewerHelper::OpenFromFile(IPdfViewerControl* control, const std::string& filePath, const std::string& password,
                                   TPdfStream& stream) {
    GetLog().Debug("load \"" + filePath + "\" from stream");
    // Gives up the caller's earlier stream first, so after a failure it cannot be mistaken for the
    // new one.
    stream.reset();
    // Binary mode keeps Windows from translating line ends, which would alter the bytes of the
    // PDF.
    auto file = std::make_shared<std::fstream>(filePath, std::ios::in | std::ios::binary);
    if (!file->is_open()) {
        GetLog().Error("creating stream failed");
        return -1;
    }
    GetLog().Debug("stream created...");
    if (!control) throw EPdfControlError("no control");
    TPdfValue out;
    control->DoVerb("", "OpenDocument", TPdfValue::Array({TPdfValue::Stream(file), TPdfValue::Text(password)}), out, 0);
    const int id = control->GetActiveDocument();
    // Handed over only once the open has succeeded. The shared pointer keeps the file stream alive
    // after this function returns, for as long as the caller holds it.
    stream = file;
    return id;
}

int TPDFViewerHelper::LocaleIdOf(int languageIndex) {
    // The product is formed in 64 bits because a large index times 10000 would overflow an int.
    // Index 3 becomes 30000 and yields 1036; index 4 becomes 40000, matches no case and yields 0.
    switch (static_cast<long long>(languageIndex) * 10000) {
        case 10000: return 1031;
        case 20000: return -1;
        case 30000: return 1036;
        case 90000: return 3082;
        default: return 0;
    }
}

void TPDFViewerHelper::SetLocale(IPdfViewerControl* control, int languageIndex) {
    try {
        if (!control) throw EPdfControlError("no control");
        // An index without an entry of its own is not skipped: the control is then sent 0. For
        // index 2 it is sent -1, which is an ordinary result here and not an error mark.
        control->SetProperty("International.LocaleID", TPdfValue::Int(LocaleIdOf(languageIndex)), 0);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error setting language to " + std::to_string(languageIndex), e);
    }
}

// Has no result, so a caller cannot tell whether the settings were loaded; the log holds the only
// trace of a failure.
void TPDFViewerHelper::LoadSettings(IPdfViewerControl* control) {
    try {
        if (!control) throw EPdfControlError("no control");
        control->LoadSettings(kSettingsLocation);
    } catch (const std::exception& e) {
        // The explicit std::string is needed because two character pointers cannot be joined with
        // +.
        GetLog().ErrorWithException(std::string("Error loading settings from ") + kSettingsLocation, e);
    }
}

// Mirrors LoadSettings: a failure is logged and the caller carries on, so closing the viewer need
// not handle an exception derived from std::exception here.
void TPDFViewerHelper::SaveSettings(IPdfViewerControl* control) {
    try {
        if (!control) throw EPdfControlError("no control");
        control->SaveSettings(kSettingsLocation);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException(std::string("Error saving settings to ") + kSettingsLocation, e);
    }
}
