#pragma once
// The project database's format: its tables and fields, the rows of tblSetting the system keeps,
// and the process-wide names the file is opened under. Project files (.qrn) and data files (.qrf)
// share it; every name here is part of the stored format and never changes.
//
//   tblSetting (SettingName text 100, Setting memo, SettingBlob BLOB; no index): named rows, a row
//              being the first one with the exact name
//   tblData    (ID text 500, Val BLOB; unique index "idx" on ID): one row per stored file, ID its
//              path below the base folder, lower case, "\" as separator

#include <cstddef>

#include "platform/DbEngine.h"

// The name the project database is open under. At most one database is open under it in a
// process: it is the lock that keeps a process on one project at a time (TProjectStore).
inline constexpr const char* kDbNameProject = "drellqrndb";
// The project file read beside it while the per-file data files are made.
inline constexpr const char* kDbNameSource = "drellqrndbQrn";

inline constexpr const char* kTblSetting = "tblSetting";
inline constexpr const char* kTblData = "tblData";
inline constexpr std::size_t kSettingNameSize = 100;
inline constexpr std::size_t kDataIdSize = 500;

// Rows of tblSetting.
inline constexpr const char* kSettingsXmlRow = "XML";           // Setting: the settings XML
inline constexpr const char* kDeployedRow = "deployed";         // marker of a data file
inline constexpr const char* kVideoFilesRow = "videoFiles";     // SettingBlob: the video list XML
inline constexpr const char* kSplashImageRow = "SplashImage";   // SettingBlob: the splash picture (BMP)
inline constexpr const char* kIconImageRow = "IconImage";       // SettingBlob: the program icon (ICO)
inline constexpr const char* kPublicationNameRow = "PublicationName";  // Setting: the publication name
// SettingBlob: what the stored files were made from (QrnStoreStamp.h); the project's own, never
// published.
inline constexpr const char* kStoredFileStampsRow = "StoredFileStamps";

// The tables above in the database engine's terms.
const TDbLayout& ProjectDatabaseLayout();
