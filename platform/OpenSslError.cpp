/*
 * Drains OpenSSL's error queue into one line of text; the loop ends at code 0, and each entry is
 * cut to its 256-byte buffer.
 */
#include "platform/OpenSslError.h"

#include <openssl/err.h>

std::string OpenSslErrorText() {
    std::string reason;
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (!reason.empty()) reason += "; ";
        reason += text;
    }
    return reason.empty() ? "unknown reason" : reason;
}

std::string OpenSslFailure(const std::string& what) { return what + ": " + OpenSslErrorText(); }
