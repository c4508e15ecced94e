// Person: one person of a shared budget as the people list shows them, the
// stored person (users_store.h's User, written through its field table)
// with the access they hold in each area under "grants". What create_user
// answers is the stored person alone.
#pragma once

#include <vector>

#include "boundary/grants.h"
#include "database/repository/users_store.h"
#include "models/record_codec.h"

namespace vk::boundary {

struct Person {
  database::repository::User user;
  Grants grants;
};

}  // namespace vk::boundary

namespace vk::models {

template <>
struct Kind<vk::boundary::Person> {
  static OrderedJson encode(const vk::boundary::Person& p);
};

// The person's fields, then grants.
RecordShape person_shape();

template <>
struct ShapeOf<vk::boundary::Person> {
  static constexpr Shape value{.of = Shape::Of::Record, .record = &person_shape};
};

}  // namespace vk::models
