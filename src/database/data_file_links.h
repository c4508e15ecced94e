// The data files (the database, its -wal and -shm journal files and the
// lock file) are never opened through a symbolic link: a link in place of
// one would make the budget live wherever it points, or let SQLite remove
// or map a file elsewhere. Opening refuses one with
// data_file_is_link(file), DatabaseError::Io naming the file, and opens
// nothing.
#pragma once

#include <string>

#include "database/database_error.h"

namespace vk::database {

// "IO error: <file> is a symbolic link; vornKettle opens its data files
// only directly, ..."
inline DatabaseError data_file_is_link(const std::string& file) {
  return DatabaseError::io(file +
                           " is a symbolic link; vornKettle opens its data files only directly, "
                           "never through a link. Put the real file in its place, or point "
                           "VORNKETTLE_DATA_DIR at the folder that holds it.");
}

}  // namespace vk::database
