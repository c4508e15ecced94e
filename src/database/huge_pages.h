// Large lists built in one go (a full transaction listing is tens of MiB)
// are faulted in page by page as they fill, and on a virtual machine each
// fault is dear. Asking for huge pages over such a block, before it is
// first written, cuts the faults by a factor of several hundred.
#pragma once

#include <cstddef>

namespace vk::database {

// Advice only: the whole 2 MiB pages inside [data, data + bytes) may be
// backed by huge pages. Nothing changes where the system declines.
void advise_huge_pages(const void* data, size_t bytes);

}  // namespace vk::database
