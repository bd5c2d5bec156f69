#pragma once
// The one data file of a publication (without a data file per published file): brought up to
// date from the project where only part of it changed, and the records of the work folder that
// say what its files were made from.

#include <string>

// The record the one data file of a publication leaves in the work folder: what its settings rows
// and each entry were made from, and the file's identity once on the disk. A hidden file that is
// never published.
extern const char* const kDataFileRecordName;
// Whether the record names the data file as the run that wrote it left it (UpdateDataFile can
// then bring it up to date).
bool DataFileRecorded(const std::string& workFolder, const std::string& dataFile);
// Brings the recorded data file in line with the project file `source`, writing only what
// changed since: the settings rows when any of them changed, the entries removed, changed or
// added (a row without stamp always counts as changed). Removed content is overwritten in the
// file, and the file is compacted when more than a quarter of it is free. The record goes first,
// so a run cut off meanwhile leaves none. False (logged) when it cannot be done: the data file
// must then be made afresh.
bool UpdateDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder);
// Puts the data file made from the project file `source` on the disk and writes its record;
// false (logged) when either cannot be done (a later run then makes the data file afresh).
bool RecordDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder);

// The hidden records a deploy and a publish leave at the top of the work folder (kDataFilesRecordName,
// kDataFileRecordName, kProgramRecordName): never part of a publication.
bool IsWorkFolderRecord(const std::string& name);
// The record of the single-file program last made from the work folder (SelfExtractingExe.h).
extern const char* const kProgramRecordName;
