// Process-wide tuning of memory: tune_process_memory() is called once by
// each program's main() before any work starts; advise_huge_pages() is the
// advice a long list asks for over its block as it is built.
//
// Why: long reads swung between about 30 and 100 ms from one process to the
// next while the allocator gave each read's blocks back to the system and
// the next read faulted them in again (every fault is dear on a virtual
// machine). Blocks up to 32 MiB now stay with the allocator (up to 64 MiB
// freed at the heap's top), and the whole listing asks for huge pages for its
// one large block: BM_ListAll 143–151 ms against 277–423 ms. The first
// listing of a fresh process still pays about twice (fresh memory, the
// database's pages touched for the first time), and a task thread's arena
// hands its freed top back. The allocator's own huge pages
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1, read only at process start) made
// calls faster in vk-invoke, but the window restarted with them opened
// Transactions no sooner, so they are not asked for.
//
// Threads share kArenas pools of the allocator. With a pool for each thread
// (the allocator's default), every pool kept what its last call freed, and
// over six rounds of the screens' reads the heap grew from 175.5 MiB to
// 324.9 MiB; with pools shared it grew 97 to 110 MiB with one, 124 to 152
// with two and 165 to 232 with four. With two, and the readers' maps given
// back (database/readers.h), the process grows 1.22 times from the first
// round to the eleventh, where it grew 1.87 times in six, and a round takes
// 3.4–4.3 s against 3.1–4.5 s before.
//
// What the pools keep of the whole listing is handed back
// (release_free_memory) once the listing has been made ahead and once a
// reply of several MiB has been written for the page (its value a copy of
// the kept listing, dropped then): with Transactions open at
// 100,000 transactions the program held 116–118 MiB of heap, 42–44 MiB of
// it in use (the kept listing's 15.6 MB among it) and the rest free in the
// pools after the listing was made (its peak rise is 160–200 MiB); handed
// back, the program's resident set fell from 292–297 MiB to 202–218 MiB
// (bench/window_memory.mjs, the build before in turn), and at a million
// transactions from 805 MiB to 420–483 MiB (with a hand-back at every rest).
// The next long read faults its pages in again: the five-year report rows
// (BM_ReportRows_FiveYearsAfterRest) took 509 ms against 333 ms (processor
// 197 ms against 75 ms, load 40), so the pools are not emptied at every
// rest, only after the listing, whose peak is the largest.
#pragma once

#include <cstddef>

namespace vk::base {

// Long reads build lists of several MiB (the rows of a five-year report)
// and drop them when the reply is made. By default the allocator hands
// such blocks straight back to the system, each through a mapping of its
// own or by shrinking the heap, and the next read takes every page fault
// again, which costs more than the read itself. Afterwards blocks up to
// 32 MiB (the most the allocator allows here) come from the heap instead,
// and up to 64 MiB freed at its top stays for the next read. Threads share
// kArenas pools of the allocator (by default each thread that allocates can
// get a pool of its own, up to eight per processor): memory one call frees
// on a task thread is then reused by the next call on another, where with a
// pool per thread every pool kept its own and the process grew with each
// round of reads. Call it before other threads start.
inline constexpr int kArenas = 2;
// Blocks above this size are mapped afresh for each allocation (and faulted
// in as they are first written), below it they come from the heap.
inline constexpr size_t kFreshBlockBytes = size_t{32} << 20;
void tune_process_memory();

// Hands the free memory of every pool back to the system, wherever it lies
// in the pool (not only at its top, as the allocator does by itself past
// the threshold above). For a moment of rest after large work: it takes
// each pool's lock while it walks the pool, and the next large read faults
// its pages in again.
void release_free_memory();

// Large lists built in one go (a full transaction listing is tens of MiB)
// are faulted in page by page as they fill, and on a virtual machine each
// fault is dear. Asking for huge pages over such a block, before it is
// first written, cuts the faults by a factor of several hundred.
// Advice only: the whole 2 MiB pages inside [data, data + bytes) may be
// backed by huge pages. Nothing changes where the system declines.
void advise_huge_pages(const void* data, size_t bytes);

}  // namespace vk::base
