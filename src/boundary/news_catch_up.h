// The news catch-up operation: the body that the news_catch_up handler runs.
//
// Arguments: {"mark": a Mark, or absent, or null}. Without a mark the reply
// is "notices" with an empty list and the current mark, which is how a
// reader obtains its first mark; with one, News::catch_up for the actor. A
// mark that is not an object with a text "run" and a non-negative integer
// "seq" is refused as invalid (malformed arguments). Takes the ring's lock
// only, inside News.
#pragma once

#include <optional>

#include "boundary/actor.h"
#include "boundary/boundary_error.h"
#include "boundary/mark.h"
#include "boundary/news.h"
#include "models/record_codec.h"

namespace vk::boundary {

struct CatchUpArgs {
  std::optional<Mark> mark;
  static const models::FieldTable<CatchUpArgs>& fields();
};

namespace news {

// The CatchUp as a JSON value; throws BoundaryError (invalid).
models::Json catch_up(const News& ring, const Actor& actor, const models::Json& args);

}  // namespace news
}  // namespace vk::boundary
