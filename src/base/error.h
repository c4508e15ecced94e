// Error: the one base of the module error types (DatabaseError,
// EncryptionError, ImportError, BackupError, BoundaryError, ...). Its what()
// is the display text: a sentence written for the person using the program,
// passed on unchanged by whoever reports it. A failure that is not an Error
// (a bug, exhausted memory) has no display text, and its reporter says it
// hit an internal error instead; so does models::DecodeError, an Error whose
// text is a reader's description that some module wraps into a sentence of
// its own.
//
// Every road that answers a request reads its failure in one place
// (commands/failure.h); a new module error type derives from Error and needs
// no change there.
#pragma once

#include <stdexcept>
#include <string>

namespace vk::base {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& display_text) : std::runtime_error(display_text) {}
  explicit Error(const char* display_text) : std::runtime_error(display_text) {}

  const char* display_text() const noexcept { return what(); }
};

}  // namespace vk::base
