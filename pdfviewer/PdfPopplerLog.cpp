/*
 * Passes poppler's debug messages to the process log as warnings, after replacing registered
 * secrets with asterisks. The secrets lie in one process-wide map under a mutex: constructing a
 * TPopplerLogSecret adds an entry, releasing it erases the entry, and MaskPopplerSecrets reads the
 * map for each message. Masking happens at the moment of logging, so a secret must be registered
 * before the poppler call that might print it.
 */
#include "pdfviewer/PdfPopplerLog.h"

#include <poppler-qt6.h>

#include <QString>
#include <map>
#include <mutex>

#include "shared/core/ZyLog.h"

namespace {

std::mutex& SecretsMutex() {
    static std::mutex m;
    return m;
}

std::map<int, QString>& Secrets() {
    static std::map<int, QString> secrets;
    return secrets;
}

// Guarded by SecretsMutex; counts from 1 because handle 0 means that an object holds no secret.
int nextHandle = 1;

void PopplerMessage(const QString& message, const QVariant&) {
    // Poppler reports damaged objects and wrong passwords here; they are worth a warning, never
    // an error report: the document may still show.
    GetLog().Warn("PDF engine: " + MaskPopplerSecrets(message.trimmed()).toStdString());
}

}  // namespace

void InstallPopplerLogBridge() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(&PopplerMessage, QVariant()); });
}

TPopplerLogSecret::TPopplerLogSecret(const QByteArray& secret) {
    if (secret.isEmpty()) return;
    std::lock_guard<std::mutex> lock(SecretsMutex());
    handle_ = nextHandle++;
    // Keyed by handle and not by text: two objects may hold the same secret, and releasing one
    // leaves it masked for the other.
    Secrets()[handle_] = QString::fromUtf8(secret);
}

TPopplerLogSecret::~TPopplerLogSecret() { Release(); }

TPopplerLogSecret::TPopplerLogSecret(TPopplerLogSecret&& other) noexcept : handle_(other.handle_) {
    // Without this the source's destructor would erase the entry that now belongs to this object.
    other.handle_ = 0;
}

TPopplerLogSecret& TPopplerLogSecret::operator=(TPopplerLogSecret&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        other.handle_ = 0;
    }
    return *this;
}

void TPopplerLogSecret::Release() {
    if (handle_ == 0) return;
    std::lock_guard<std::mutex> lock(SecretsMutex());
    Secrets().erase(handle_);
    handle_ = 0;
}

QString MaskPopplerSecrets(const QString& text) {
    QString result = text;
    std::lock_guard<std::mutex> lock(SecretsMutex());
    for (const auto& [handle, secret] : Secrets())
        if (!secret.isEmpty()) result.replace(secret, QStringLiteral("***"));
    return result;
}
