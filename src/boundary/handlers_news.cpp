/*
 * Hands the shared news, the actor and the raw arguments to catch_up.
 */
#include "boundary/handlers_news.h"

#include "boundary/news_catch_up.h"

namespace vk::boundary::news {

models::OrderedJson h_catch_up(HandlerContext& ctx, models::Json args) {
  return catch_up(ctx.shared.news(), ctx.actor, args);
}

}  // namespace vk::boundary::news
