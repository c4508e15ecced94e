// The replies of one flag that say what became of a request: a hold taken or
// not, a record deleted, a change made, a computer revoked, the budget
// reopened. Each is written through its field table, so the interface's
// type of it is made from the same table (tools/interface_tables).
#pragma once

#include "models/record_codec.h"

namespace vk::models {

// {"held": ...}: whether the caller holds the edit lease afterwards.
struct Held {
  bool held = false;
  static const FieldTable<Held>& fields();
};

// {"deleted": ...}: whether a record was removed.
struct Deleted {
  bool deleted = false;
  static const FieldTable<Deleted>& fields();
};

// {"updated": true}: the change was made.
struct Updated {
  bool updated = true;
  static const FieldTable<Updated>& fields();
};

// {"revoked": true}: the paired computer signs nobody in from now on.
struct Revoked {
  bool revoked = true;
  static const FieldTable<Revoked>& fields();
};

// {"closed": false}: the budget is open again.
struct Reopened {
  bool closed = false;
  static const FieldTable<Reopened>& fields();
};

}  // namespace vk::models
