/*
 * Gives each one-flag reply its field table, a function-local static built on the first call and
 * returned by reference from then on.
 */
#include "models/acknowledgement.h"

namespace vk::models {

const FieldTable<Held>& Held::fields() {
  static const FieldTable<Held> s{"Held", {field("held", &Held::held)}};
  return s;
}

const FieldTable<Deleted>& Deleted::fields() {
  static const FieldTable<Deleted> s{"Deleted", {field("deleted", &Deleted::deleted)}};
  return s;
}

const FieldTable<Updated>& Updated::fields() {
  static const FieldTable<Updated> s{"Updated", {field("updated", &Updated::updated)}};
  return s;
}

const FieldTable<Revoked>& Revoked::fields() {
  static const FieldTable<Revoked> s{"Revoked", {field("revoked", &Revoked::revoked)}};
  return s;
}

const FieldTable<Reopened>& Reopened::fields() {
  // The key is closed, so a reopened budget is reported by the value false.
  static const FieldTable<Reopened> s{"Reopened", {field("closed", &Reopened::closed)}};
  return s;
}

}  // namespace vk::models
