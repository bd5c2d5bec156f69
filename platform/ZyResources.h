#pragma once
// Embedded resources: tables of (name, type, bytes) built into a program at build time (see
// cmake/Resources.cmake, corvantis_add_resources). A program may hold several tables (its own,
// and in tests a small one of the test's); a lookup searches them all, the last registered first,
// and compares name and type ignoring ASCII case ("exe_stub" finds "EXE_STUB").
//
// The bytes stay where the linker put them: a lookup hands out a view, nothing is copied.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ZyTypes.h"

// One entry of a table. Begin..End are the bytes; End points at a NUL byte that the table adds
// after every resource, so a text resource can be read as a C string.
struct TResourceEntry {
    const char* Name = nullptr;
    const char* Type = nullptr;
    const unsigned char* Begin = nullptr;
    const unsigned char* End = nullptr;
};

// The bytes of a resource found.
struct TResourceView {
    const unsigned char* Data = nullptr;
    std::size_t Size = 0;
    std::string_view Text() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

// No resource of that name and type in the program.
class EResourceNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds a table (which must outlive its registration); the same table twice is kept once.
void RegisterResourceTable(const TResourceEntry* entries, std::size_t count);
void UnregisterResourceTable(const TResourceEntry* entries);

// Lookup ignoring case; false when no table holds the resource.
bool FindEmbeddedResource(const std::string& name, const std::string& type, TResourceView& view);
// The same, throwing EResourceNotFound ("Resource \"NAME\" of type \"TYPE\" not found").
TResourceView GetEmbeddedResource(const std::string& name, const std::string& type);
// "TYPE/NAME" of every resource, in lookup order (diagnostics, tests).
TStrings ListEmbeddedResources();

// Registers a table for the lifetime of the object (generated tables use a static one; tests may
// register tables of their own in a scope).
class TResourceTableRegistration {
public:
    TResourceTableRegistration(const TResourceEntry* entries, std::size_t count);
    ~TResourceTableRegistration();
    TResourceTableRegistration(const TResourceTableRegistration&) = delete;
    TResourceTableRegistration& operator=(const TResourceTableRegistration&) = delete;

private:
    const TResourceEntry* entries_ = nullptr;
};
