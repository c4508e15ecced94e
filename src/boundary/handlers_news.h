// The handler of news_catch_up: the notices after the reader's mark that the
// actor may read, or start over (body in news_catch_up.h). It needs no
// access of the dispatcher, so it runs while the budget is closed.
#pragma once

#include "boundary/handler_context.h"

namespace vk::boundary::news {

models::OrderedJson h_catch_up(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::news
