// The members an embedded HSQLDB 1.8 database is made of, by their paths in the package.
#pragma once

namespace tavrin {

inline constexpr const char* kHsqldbScript = "database/script";
inline constexpr const char* kHsqldbProperties = "database/properties";
inline constexpr const char* kHsqldbData = "database/data";
inline constexpr const char* kHsqldbBackup = "database/backup";
inline constexpr const char* kHsqldbLog = "database/log";

} // namespace tavrin
