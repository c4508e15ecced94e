// The two argument records that many handlers share: one record named by
// its id, and one create or update request carried under "request".
//
//   ById        {"id": text}
//   Wrapped<R>  {"request": R}
//
// Read with decode_args (arguments.h): keys they do not name are ignored,
// so an update's "expected_row_version" beside "request" passes through to
// the version guard untouched.
#pragma once

#include <string>

#include "models/record_codec.h"

namespace vk::boundary::args {

struct ById {
  std::string id;

  static const models::RecordSpec<ById>& spec() {
    static const models::RecordSpec<ById> s("ById", {models::field("id", &ById::id)});
    return s;
  }
};

template <class R>
struct Wrapped {
  R request;

  static const models::RecordSpec<Wrapped>& spec() {
    static const models::RecordSpec<Wrapped> s("Wrapped",
                                               {models::field("request", &Wrapped::request)});
    return s;
  }
};

}  // namespace vk::boundary::args
