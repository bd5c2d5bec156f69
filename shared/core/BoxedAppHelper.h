#pragma once
// Output files for extracted project entries, in the real file system or in a virtual file
// system (unit BoxedAppHelper).
//
// The virtual branch exists for an optional virtual-file SDK that this system does not integrate:
// nothing ever initialises the virtual zone, so every virtual request is refused and logged.

#include <fstream>
#include <memory>
#include <string>

// False in this system: no virtual-file SDK is integrated.
bool IsVirtualZoneInitialized();

// A new, empty file for writing (replacing an existing one; others may read it), or nullptr.
// Not virtual: a failure logs "creating the file in the real file system failed! (windows
// error:" with the system error number and ")". Virtual: logs "Cannot create virtual file,
// because Virtual Zone was not initialized!" and gives nullptr. Never throws. Closing the stream
// (destroying it) closes the file.
std::unique_ptr<std::ofstream> CreateOutputStream(const std::string& fileName, bool isVirtual);

// Registration of a COM library inside the virtual zone. Without an initialised zone there is
// nothing to call: throws std::runtime_error, which the caller logs as a failed registration.
int VirtualRegisterComServer(const std::string& fileName);
