#pragma once

#include <QString>

#include "util/error.h"

namespace lumenfold {

// A failure of the local database. The message can be shown to the user as
// it is; `sqliteCode` keeps the engine's result code when there is one.
class DatabaseError : public Error {
 public:
  enum class Kind {
    Statement,     // a statement or a row value failed
    Folder,        // the folder of the file could not be made
    Open,          // the file could not be opened
    NewerVersion,  // the file was written by a later build; it is left alone
    Upgrade,       // creating or upgrading the schema failed and was rolled back
  };

  explicit DatabaseError(const QString& message, Kind kind = Kind::Statement, int sqliteCode = 0)
      : Error(message), kind_(kind), sqliteCode_(sqliteCode) {}

  Kind kind() const { return kind_; }
  int sqliteCode() const { return sqliteCode_; }

 private:
  Kind kind_;
  int sqliteCode_;
};

}  // namespace lumenfold
