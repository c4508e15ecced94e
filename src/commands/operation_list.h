// The operation table as the program runs it: every row of operations.h,
// made once (in operations.cpp) with the Program maker, in table order.
//
// Including this header instead of operations.h keeps the table's templates
// (a reader, a runner and an encoder for every body) out of the includer:
// they are instantiated in one object only. Made in every includer, they
// cost registry.cpp 80 s and a 28 MB object, kept_reads.cpp 79 s and
// kept_reads_test.cpp 111 s; read through here, 6, 8 and 21 s.
#pragma once

#include <cstddef>
#include <span>

#include "commands/operation.h"

namespace vk::commands {

// The rows, constant from before the program starts.
extern const std::span<const Operation> kOperations;

// More rows than the table has; a caller that needs one generated function
// per row (the boundary's handlers) makes this many. operations.cpp fails to
// compile when the table outgrows it.
inline constexpr size_t kMostOperations = 96;

}  // namespace vk::commands
