#pragma once
// A private temporary folder for one operation: made with mode 0700 under $TMPDIR (else /tmp) by
// mkdtemp, so no other user can see or plant files in it, and removed with everything in it when
// the object goes.

#include <string>

class TPrivateTempFolder {
public:
    // Throws std::runtime_error when the folder cannot be made. The prefix starts its name.
    explicit TPrivateTempFolder(const std::string& prefix = "corvantis");
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    // The folder, with a trailing "/".
    const std::string& Path() const { return path_; }
    // Path() + name.
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};
