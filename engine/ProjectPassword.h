#pragma once
// The built-in password of the project database and the early derivation of its key.

#include <functional>
#include <string>
#include <thread>

// The built-in database password, decoded afresh for every create and open. Its source can be
// replaced (tests, tools); nullptr restores the built-in one. An empty password makes every
// create and open fail: no unencrypted database is ever made.
using TDbPasswordSource = std::function<std::string()>;
void SetProjectDatabasePasswordSource(TDbPasswordSource source);
std::string ProjectDatabasePassword();

// Derives the project database key on a thread of its own from construction on, so that the
// first open of a data file does not wait for the derivation (a program starts one at its very
// beginning); the destructor waits for the thread.
class TProjectKeyPreparation {
public:
    TProjectKeyPreparation();
    ~TProjectKeyPreparation();
    TProjectKeyPreparation(const TProjectKeyPreparation&) = delete;
    TProjectKeyPreparation& operator=(const TProjectKeyPreparation&) = delete;

private:
    std::thread thread_;
};
