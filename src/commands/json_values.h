// The JSON values the commands take and give, named here for the layer above
// that speaks only to the commands (the desktop layer): the sorted flavour,
// the insertion-ordered flavour, and the reader with the nesting limit that
// every message from outside goes through; and the values written as text
// ahead of time (models/written_json.h, a listing's models/transaction_list.h),
// which a writer of replies copies.
#pragma once

#include "models/json_depth.h"
#include "models/record_codec.h"
#include "models/transaction_list.h"
#include "models/written_json.h"

namespace vk::commands {

using models::encode_keys_sorted;
using models::is_written;
using models::Json;
using models::KeyOrder;
using models::OrderedJson;
using models::parse_json_limited;
using models::tree_of;
using models::write_json;
using models::written_packed;
using models::written_transactions;
using models::WrittenForms;

}  // namespace vk::commands
