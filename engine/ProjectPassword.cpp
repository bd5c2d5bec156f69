#include "engine/ProjectPassword.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "platform/DbEngine.h"
#include "shared/core/ZyHidden.h"

namespace {

std::mutex gPasswordMutex;
TDbPasswordSource gPasswordSource;

// The built-in password: a hidden string of the build, decoded at every call.
std::string BuiltInPassword() { return GetDatabasePassword(); }

}  // namespace

void SetProjectDatabasePasswordSource(TDbPasswordSource source) {
    std::lock_guard<std::mutex> lock(gPasswordMutex);
    gPasswordSource = std::move(source);
}

std::string ProjectDatabasePassword() {
    TDbPasswordSource source;
    {
        std::lock_guard<std::mutex> lock(gPasswordMutex);
        source = gPasswordSource;
    }
    return source ? source() : BuiltInPassword();
}

TProjectKeyPreparation::TProjectKeyPreparation() {
    try {
        thread_ = std::thread([] {
            try {
                TDbDatabase::PrepareKey(ProjectDatabasePassword());
            } catch (...) {
                // The open derives the key itself and reports what fails.
            }
        });
    } catch (const std::system_error&) {
        // No thread: the first open derives the key.
    }
}

TProjectKeyPreparation::~TProjectKeyPreparation() {
    if (thread_.joinable()) thread_.join();
}
