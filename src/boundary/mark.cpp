#include "boundary/mark.h"

namespace vk::boundary {

const models::RecordSpec<Mark>& Mark::spec() {
  static const models::RecordSpec<Mark> s("Mark", {
      models::field("run", &Mark::run),
      models::field("seq", &Mark::seq),
  });
  return s;
}

}  // namespace vk::boundary
