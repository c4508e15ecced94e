/*
 * Keeps the process-wide checkpoint count that with_open_database raises after each checkpoint.
 */
#include "commands/local_frame.h"

#include <atomic>

namespace vk::commands {

namespace {
std::atomic<uint64_t> checkpoints{0};
}

namespace frame_detail {
// Relaxed order suffices: the count guards no other data.
void note_checkpoint() noexcept { checkpoints.fetch_add(1, std::memory_order_relaxed); }
}  // namespace frame_detail

uint64_t frame_checkpoints() noexcept { return checkpoints.load(std::memory_order_relaxed); }

}  // namespace vk::commands
