// Reads a host's plain text of a transaction listing straight into its
// records, with no JSON tree. On a joined computer the whole listing (55 MB
// for 100,000 rows) was read into a tree several times its size, which was
// then packed for the window or decoded again into records; the records
// themselves take about as much as the text.
//
// For a text it reads, the records are exactly those that
// decode<std::vector<Transaction>> gives for the tree read_json reads from
// the same text (its scalars are read by read_json's own reader, its fields
// by the record's field table). It gives nullopt for every text that
// read_json or the decoding would refuse, and for the shapes it leaves to
// the tree: white space between tokens, a member name with an escape or a
// byte outside ASCII, a member whose value is an array or an object.
// Whoever gets nullopt reads the text the old way, which also words the
// fault. Never throws.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "models/transaction.h"

namespace vk::net {

// Each record in turn, handed to `each` (which may keep none of them); false
// where read_transaction_listing gives nullopt, after any number of records
// were handed out, and where `each` throws.
bool read_transactions(std::string_view text,
                       const std::function<void(const models::Transaction&)>& each);

// The same reading shared out over up to `parts` stretches of the text, read
// on up to `threads` threads at once: `each` is handed a stretch's number
// (0 first) with each of its records, a stretch's records in their order,
// stretches at the same time. False where read_transactions gives false,
// and also, rarely, for a text it reads (a stretch cut where a text holds
// the characters between two records): whoever gets false may read the
// text once more with read_transactions.
bool read_transactions_in_parts(
    std::string_view text, size_t parts, size_t threads,
    const std::function<void(size_t part, const models::Transaction&)>& each);

// The records of a stretch of a listing's text between its brackets: one
// record or more with a comma between each two and nothing else (a listing
// cut between two records, say, to be read as it arrives). False where
// read_transactions would give false for the listing of just those records.
bool read_transaction_records(std::string_view records,
                              const std::function<void(const models::Transaction&)>& each);

std::optional<std::vector<models::Transaction>> read_transaction_listing(std::string_view text);

// Reads a listing of any shape read_json reads (white space, escaped names,
// members in any order) one record at a time: each record's text is read
// into a tree of its own, decoded by the record's field table, handed to
// `each` and let go, so no more than one record's tree is ever held, and a
// text that is not a list of records (a list of other objects, say) is
// refused at its first element. False where the tree of the whole text
// would not decode as records, and where `each` throws; slower than
// read_transactions, which a caller tries first. Never throws.
bool read_transactions_one_at_a_time(std::string_view text,
                                     const std::function<void(const models::Transaction&)>& each);

}  // namespace vk::net
