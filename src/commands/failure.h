// Failure: what went wrong, read from the exception being handled in one
// place for every road that answers a request (a local command's error
// value, the refusal a peer receives from the boundary, a sharing command's
// reply). A road chooses its envelope by the kind and never catches the
// module error types itself, so no road can put the general before the
// particular: a reader's DecodeError is a base::Error too, but its text is
// no sentence for the person.
//
//   thrown                               kind      text
//   InitError                            Opening   its message (object: its JSON)
//   Refusal::Kind::BadRequest            Mendable  its sentence
//   DatabaseError, refuses_write()       Mendable  its display text
//   Refusal, another kind                Failed    its sentence
//   DatabaseError, another               Failed    its display text
//   models::DecodeError                  Internal  "vornKettle hit an internal error: " + its text
//   another base::Error                  Stated    its display text
//   another std::exception               Internal  "vornKettle hit an internal error: " + what()
//   anything else                        Internal  "vornKettle hit an internal error: unknown
//   failure"
//
// A module's own error (Stated) keeps its display text on the local roads;
// the boundary, which answers other computers, reports it as an internal
// error (boundary/dispatch.h).
#pragma once

#include <string>

#include "models/record_codec.h"

namespace vk::commands {

struct Failure {
  enum class Kind {
    // The budget could not be opened: answered as an object, not a text.
    Opening,
    // A refusal the sender can mend (a request the body refuses, a write
    // the store refuses).
    Mendable,
    // A missing record, a rule of the stored records, a failure of the store.
    Failed,
    // Another module's error, with its display text.
    Stated,
    // A failure without a display text (a bug, exhausted memory, a reader's
    // message no caller worded): text is the whole internal-error sentence.
    Internal,
  };
  Kind kind = Kind::Internal;
  std::string text;
  // Opening: the InitError's object ({"kind": ..., "message": ...}).
  models::OrderedJson object;
};

// The failure of the exception being handled (call inside a catch). Throws
// only when memory runs out while it is read.
Failure current_failure();

}  // namespace vk::commands
