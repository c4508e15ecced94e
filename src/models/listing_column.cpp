// A record written as one JSON object: the plain listing's every record,
// and the packed form's when a listing has fewer than two.
#include "models/listing_column.h"

namespace vk::models::listing {

void write_record(const Transaction& t, const std::vector<const Column*>& cols, Out& out,
                  std::string& scratch) {
  out.raw('{');
  bool first = true;
  for (const Column* c : cols) {
    if (!first) out.raw(',');
    first = false;
    out.text(c->name);
    out.raw(':');
    if (!c->text) {
      c->write(t, out);
    } else if (const std::optional<std::string_view> text = c->text(t, scratch)) {
      out.text(*text);
    } else {
      out.raw("null");
    }
  }
  out.raw('}');
}

}  // namespace vk::models::listing
