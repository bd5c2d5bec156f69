#pragma once
// Poppler's diagnostics go to the process log (never to standard error), with every secret the
// viewer control currently knows (the open document's password) masked out.

#include <QByteArray>

// Installs the bridge once per process; later calls do nothing.
void InstallPopplerLogBridge();

// Registers a secret for masking while the returned object lives. Empty secrets are ignored.
class TPopplerLogSecret {
public:
    TPopplerLogSecret() = default;
    explicit TPopplerLogSecret(const QByteArray& secret);
    ~TPopplerLogSecret();
    TPopplerLogSecret(const TPopplerLogSecret&) = delete;
    TPopplerLogSecret& operator=(const TPopplerLogSecret&) = delete;
    TPopplerLogSecret(TPopplerLogSecret&& other) noexcept;
    TPopplerLogSecret& operator=(TPopplerLogSecret&& other) noexcept;

private:
    void Release();
    int handle_ = 0;
};

// The text with every registered secret replaced by "***" (for tests and our own log lines).
QString MaskPopplerSecrets(const QString& text);
