/*
 * Decodes the arguments into an optional mark and answers with the notices after it, or with just
 * the current mark when none was given.
 */
#include "boundary/news_catch_up.h"

#include "boundary/arguments.h"

namespace vk::boundary {

const models::FieldTable<CatchUpArgs>& CatchUpArgs::fields() {
  static const models::FieldTable<CatchUpArgs> s("CatchUpArgs",
                                                 {
                                                     models::field("mark", &CatchUpArgs::mark),
                                                 });
  return s;
}

namespace news {

models::Json catch_up(const News& ring, const Actor& actor, const models::Json& args) {
  auto decoded = decode_args<CatchUpArgs>(args);
  if (!decoded.mark) {
    // start_over is false by default, so this is written as an empty list. Notices published
    // earlier are not delivered to such a reader.
    CatchUp first;
    first.mark = ring.current_mark();
    return first.to_json();
  }
  return ring.catch_up(*decoded.mark, actor).to_json();
}

}  // namespace news
}  // namespace vk::boundary
