#include "engine/PDFMaker.h"

#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "platform/FileOutput.h"
#include "engine/PDFCopyCheck.h"
#include "engine/PDFFileInput.h"
#include "engine/PDFStreamedCopy.h"
#include "shared/core/ZyLog.h"
#include "engine/QrnStoreStamp.h"

std::int32_t PDFPermissionValue(bool allowPrinting, bool allowCopy, bool allowFormFilling, bool allowAnnotations) {
    std::uint32_t value = kPDFPermissionNone;
    if (allowPrinting) value |= kPDFPermissionPrint;
    if (allowCopy) value |= kPDFPermissionCopy;
    if (allowFormFilling) value |= kPDFPermissionFormFilling;
    if (allowAnnotations) value |= kPDFPermissionAnnotations;
    return static_cast<std::int32_t>(value);
}

namespace {

// One step failed: the result code and the library's error code for LastError.
struct TStepFailure {
    int Code = 0;
    int LibraryError = 0;
};

// Hands the library's text output to the process log, one line per log entry, so nothing the
// library says reaches the console of the program.
class TLogPipeline final : public Pipeline {
public:
    TLogPipeline(const char* name, int level) : Pipeline(name, nullptr), level_(level) {}
    ~TLogPipeline() override {
        try {
            Flush();
        } catch (...) {
        }
    }
    void write(unsigned char const* data, size_t len) override {
        pending_.append(reinterpret_cast<const char*>(data), len);
        std::string::size_type end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            Emit(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
    }
    void finish() override { Flush(); }

private:
    void Flush() {
        if (!pending_.empty()) Emit(pending_);
        pending_.clear();
    }
    void Emit(const std::string& line) {
        if (!line.empty()) GetLog().LogAtLevel(level_, "qpdf: " + line);
    }

    int level_ = kLogLevelWarn;
    std::string pending_;
};

std::shared_ptr<QPDFLogger> MakeLogger() {
    auto logger = QPDFLogger::create();
    logger->setInfo(std::make_shared<TLogPipeline>("qpdf info", kLogLevelDebug));
    logger->setWarn(std::make_shared<TLogPipeline>("qpdf warnings", kLogLevelWarn));
    logger->setError(std::make_shared<TLogPipeline>("qpdf errors", kLogLevelError));
    return logger;
}

// Warnings are kept by the document (suppressed from the logger) and written here, one line each.
void ForwardWarnings(QPDF& pdf) {
    for (const QPDFExc& warning : pdf.getWarnings()) GetLog().Warn(std::string("qpdf warning: ") + warning.what());
}

int LibraryErrorOf(const std::exception& e) {
    if (const auto* pdfError = dynamic_cast<const QPDFExc*>(&e)) return pdfError->getErrorCode();
    if (dynamic_cast<const QPDFSystemError*>(&e) || dynamic_cast<const std::system_error*>(&e) ||
        dynamic_cast<const EOsError*>(&e) ||
        dynamic_cast<const std::bad_alloc*>(&e))
        return qpdf_e_system;
    return qpdf_e_internal;
}

bool IsPasswordError(const std::exception& e) {
    const auto* pdfError = dynamic_cast<const QPDFExc*>(&e);
    return pdfError && pdfError->getErrorCode() == qpdf_e_password;
}

std::shared_ptr<QPDF> OpenDocument(const std::string& file, const char* password,
                                   const std::shared_ptr<QPDFLogger>& logger, const TPdfCancelCheck& cancelled) {
    auto pdf = QPDF::create();
    pdf->setLogger(logger);
    pdf->setSuppressWarnings(true);
    try {
        pdf->processInputSource(std::make_shared<TPdfFileInput>(file, cancelled), password);
    } catch (...) {
        ForwardWarnings(*pdf);
        throw;
    }
    ForwardWarnings(*pdf);
    return pdf;
}

// The security handler's switches for a permission value. The library always grants bit 10
// (accessibility) with AES-256, so that one bit of the written value may differ.
void ApplyEncryption(QPDFWriter& writer, const std::string& userPassword, const std::string& ownerPassword,
                     std::uint32_t permissions) {
    const auto has = [permissions](std::uint32_t bit) { return (permissions & bit) != 0; };
    qpdf_r3_print_e print = qpdf_r3p_none;
    if (has(0x4u)) print = has(0x800u) ? qpdf_r3p_full : qpdf_r3p_low;
    writer.setR6EncryptionParameters(userPassword.c_str(), ownerPassword.c_str(),
                                     /*allow_accessibility=*/has(0x200u),
                                     /*allow_extract=*/has(0x10u),
                                     /*allow_assemble=*/has(kPDFPermissionAssemble),
                                     /*allow_annotate_and_form=*/has(kPDFPermissionAnnotations),
                                     /*allow_form_filling=*/has(kPDFPermissionFormFilling),
                                     /*allow_modify_other=*/has(kPDFPermissionModify), print,
                                     /*encrypt_metadata_aes=*/true);
}

// Hands the written document to the file beside the target in chunks of a megabyte (the
// library writes many small ones). The library pushes its last bytes from destructors, so a
// failed write is kept and raised by Check() after the library is done, never thrown from here.
//
// It also stops the library's writer when the work is cancelled: by throwing from a write, but
// never while an exception is already on its way (a write from a destructor).
class TTargetPipeline final : public Pipeline {
public:
    TTargetPipeline(TAtomicFile& file, const TPdfCancelCheck& cancelled)
        : Pipeline("secured copy", nullptr), file_(file), cancelled_(cancelled) {
        pending_.reserve(kChunk);
    }
    void write(unsigned char const* data, size_t len) override {
        if (std::uncaught_exceptions() == 0) ThrowIfPdfCancelled(cancelled_);
        if (failure_) return;
        if (pending_.size() + len > kChunk) Flush();
        if (len >= kChunk) Put(data, len);
        else pending_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override { Flush(); }
    // Throws the first failed write.
    void Check() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kChunk = 1u << 20;
    void Flush() {
        Put(pending_.data(), pending_.size());
        pending_.clear();
    }
    void Put(const void* data, std::size_t size) {
        if (failure_ || size == 0) return;
        try {
            file_.Write(data, size);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    TAtomicFile& file_;
    const TPdfCancelCheck& cancelled_;
    std::string pending_;
    std::exception_ptr failure_;
};

// Stops the library's writer between objects when the work is cancelled.
class TCancelReporter final : public QPDFWriter::ProgressReporter {
public:
    explicit TCancelReporter(const TPdfCancelCheck& cancelled) : cancelled_(cancelled) {}
    void reportProgress(int) override { ThrowIfPdfCancelled(cancelled_); }

private:
    const TPdfCancelCheck& cancelled_;
};

// The copy written object by object into `target` and checked against the source by the
// library. False, with the reason in the log, when the library's writer has to write it
// instead. A failed write of the copy is thrown (it is no fault of the writer), as is a cancel.
bool WriteAndCheckStreamed(std::shared_ptr<QPDF>& pdf, const std::string& source, TAtomicFile& target, TTargetPipeline& output,
                           const std::function<void(QPDFWriter&)>& encryption, const std::string& userPassword,
                           const std::string& cacheKey, std::int32_t permissions, const TPdfCancelCheck& cancelled) {
    const auto byLibrary = [&source](const std::string& why) {
        return "PDF security: \"" + source + "\" is written by the library's writer (" + why + ")";
    };
    // What the check keeps of the source is taken while the writer reads it, so that the check
    // reads only the copy.
    std::unique_ptr<TPdfSourceRecord> record;
    try {
        record = std::make_unique<TPdfSourceRecord>(*pdf, cancelled);
        const auto reading = [&record](const QPDFObjGen& og, QPDFObjectHandle& object) { record->Record(og, object); };
        WriteStreamedSecuredCopy(*pdf, encryption, userPassword, cacheKey, output, cancelled, reading);
    } catch (const EPdfNotStreamed& e) {
        GetLog().Debug(byLibrary(e.what()));
        return false;
    } catch (const std::bad_alloc&) {
        GetLog().Warn(byLibrary("the streamed writer ran out of memory"));
        return false;
    } catch (const std::exception& e) {
        GetLog().Warn(byLibrary(std::string("the streamed writer failed: ") + e.what()));
        return false;
    }
    output.Check();
    ForwardWarnings(*pdf);
    // The writer's reading of the source is let go of: the check reads the copy afresh (and the
    // source again only to name a difference), and the library's writer, where it has to write
    // the copy, reads the source again.
    pdf.reset();
    const TPdfCopyCheckResult check =
        CheckSecuredCopy(*record, source, target.TempName(), userPassword, permissions, cancelled);
    if (!check.Difference.empty()) {
        GetLog().Warn(byLibrary("its streamed copy differs from it: " + check.Difference));
        return false;
    }
    return true;
}

// The document written by the library's writer, secured by `encryption`; step follows the work.
void WriteWithLibrary(QPDF& pdf, const std::function<void(QPDFWriter&)>& encryption, const std::string& targetFile,
                      bool sync, const TPdfCancelCheck& cancelled, int& step) {
    // The library sets passwords and permissions in one call; its failure is the password step.
    step = kPDFMakerEnableSecurityFailed;
    QPDFWriter writer(pdf);
    encryption(writer);
    writer.registerProgressReporter(std::make_shared<TCancelReporter>(cancelled));

    step = kPDFMakerWriteFailed;
    // The mode is that of the file replaced, else that of a new file under the umask.
    TAtomicFile target(targetFile);
    target.SetSync(sync);
    TTargetPipeline output(target, cancelled);
    writer.setOutputPipeline(&output);
    writer.write();
    output.Check();
    ForwardWarnings(pdf);
    target.Commit();
}

// What failed at the step, for the log line.
std::string StepFailureText(int step, const std::string& source, const std::string& target) {
    switch (step) {
        case kPDFMakerReadFailed:
            return "cannot read \"" + source + "\"";
        case kPDFMakerGetPermissionsFailed:
            return "cannot read the permissions of \"" + source + "\"";
        case kPDFMakerEnableSecurityFailed:
            return "cannot secure \"" + source + "\"";
        case kPDFMakerWriteFailed:
            return "cannot write \"" + target + "\"";
        default:
            return "cannot start";
    }
}

}  // namespace

TPDFMaker::TPDFMaker(const std::string& fileName) : SourceFile(fileName), TargetFile(fileName) {}

int TPDFMaker::EncryptPDF() {
    LastError = 0;
    int step = kPDFMakerInitFailed;
    std::shared_ptr<QPDF> pdf;
    const auto fail = [this, &pdf](int code, const std::exception& e, const std::string& what) {
        LastError = LibraryErrorOf(e);
        if (pdf) ForwardWarnings(*pdf);
        GetLog().Error("PDF security: " + what + ": " + e.what());
        return code;
    };
    const TPdfCancelCheck& cancelled = CancelRequested;
    try {
        std::uint32_t permissions = static_cast<std::uint32_t>(
            PDFPermissionValue(AllowPrinting, AllowCopy, AllowFormFilling, AllowAnnotations));
        const std::shared_ptr<QPDFLogger> logger = MakeLogger();

        // Reading: first as an open document; one that asks for a password gets OpenPassword.
        step = kPDFMakerReadFailed;
        try {
            pdf = OpenDocument(SourceFile, nullptr, logger, cancelled);
        } catch (const std::exception& e) {
            if (!IsPasswordError(e)) throw;
            pdf = OpenDocument(SourceFile, OpenPassword.c_str(), logger, cancelled);
        }

        // An encrypted source keeps its own permissions.
        step = kPDFMakerGetPermissionsFailed;
        int revision = 0;
        int sourcePermissions = 0;
        if (pdf->isEncrypted(revision, sourcePermissions)) permissions = static_cast<std::uint32_t>(sourcePermissions);

        const auto encryption = [&](QPDFWriter& writer) {
            ApplyEncryption(writer, UserPassword, OwnerPassword, permissions);
        };

        // A document that is not encrypted is written object by object (PDFStreamedCopy.h), so
        // its memory does not grow with its object count, and checked; what that writer leaves,
        // fails on or gets wrong is written by the library's writer from a fresh read.
        if (!pdf->isEncrypted()) {
            step = kPDFMakerWriteFailed;
            TAtomicFile target(TargetFile);
            target.SetSync(!TemporaryTarget);
            TTargetPipeline output(target, cancelled);
            const std::string cacheKey =
                QrnTextDigest(std::to_string(UserPassword.size()) + ":" + UserPassword +
                              std::to_string(OwnerPassword.size()) + ":" + OwnerPassword + std::to_string(permissions));
            // The library writes AES-256 permissions with bit 10 (accessibility) always set.
            const auto written = static_cast<std::int32_t>(permissions | 0x200u);
            if (WriteAndCheckStreamed(pdf, SourceFile, target, output, encryption, UserPassword, cacheKey, written,
                                      cancelled)) {
                target.Commit();
                return kPDFMakerOk;
            }
            target.Discard();
            step = kPDFMakerReadFailed;
            pdf.reset();
            pdf = OpenDocument(SourceFile, nullptr, logger, cancelled);
        }

        WriteWithLibrary(*pdf, encryption, TargetFile, !TemporaryTarget, cancelled, step);
        return kPDFMakerOk;
    } catch (const EPdfCancelled&) {
        GetLog().Info("PDF security: securing \"" + SourceFile + "\" was cancelled");
        return kPDFMakerCancelled;
    } catch (const std::exception& e) {
        return fail(step, e, StepFailureText(step, SourceFile, TargetFile));
    } catch (...) {
        LastError = qpdf_e_internal;
        GetLog().Error("PDF security: unknown failure with \"" + SourceFile + "\"");
        return step;
    }
}
