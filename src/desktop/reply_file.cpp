#include "desktop/reply_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "desktop/page_messages.h"

namespace vk::desktop {

namespace {
// The file's first size past the spill: a full listing is some tens of MiB,
// reached in a few doublings.
constexpr size_t kFirstFileBytes = 4u * 1024u * 1024u;
}  // namespace

int reply_file_seals() { return page_messages::kReplyFileSeals; }

ReplyTextWriter::ReplyTextWriter(size_t piece, size_t spill_at, size_t expected)
    : piece_(std::max<size_t>(piece, 1)), spill_at_(spill_at), expected_(expected + (64u << 10)) {}

ReplyTextWriter::~ReplyTextWriter() {
  if (map_) ::munmap(map_, capacity_);
}

void ReplyTextWriter::append_pieces(const char* s, size_t length) {
  while (length > 0) {
    if (text_.pieces.empty() || text_.pieces.back().size() >= piece_) {
      text_.pieces.emplace_back();
      if (const size_t expect = std::min(piece_, spill_at_); expect != std::string::npos)
        text_.pieces.back().reserve(expect);
    }
    std::string& back = text_.pieces.back();
    const size_t n = std::min(length, piece_ - back.size());
    back.append(s, n);
    s += n;
    length -= n;
  }
}

void ReplyTextWriter::write_characters(const char* s, std::size_t length) {
  if (!map_ && !text_.fd && spill_at_ != std::string::npos && text_.size + length > spill_at_)
    spill();
  if (map_) {
    if (text_.size + length > capacity_ && !grow(text_.size + length)) {
      // The file cannot grow: what it holds goes back into pieces.
      std::string head(map_, text_.size);
      ::munmap(map_, capacity_);
      map_ = nullptr;
      text_.fd.reset();
      spill_at_ = std::string::npos;
      text_.size = 0;
      append_pieces(head.data(), head.size());
      text_.size = head.size();
    } else {
      std::memcpy(map_ + text_.size, s, length);
      text_.size += length;
      return;
    }
  }
  append_pieces(s, length);
  text_.size += length;
}

bool ReplyTextWriter::spill() {
  base::Fd fd(::memfd_create("vk-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) {
    spill_at_ = std::string::npos;
    return false;
  }
  text_.fd = std::move(fd);
  if (!grow(std::max(kFirstFileBytes, text_.size * 2))) {
    text_.fd.reset();
    spill_at_ = std::string::npos;
    return false;
  }
  size_t at = 0;
  for (const auto& p : text_.pieces) {
    std::memcpy(map_ + at, p.data(), p.size());
    at += p.size();
  }
  text_.pieces.clear();
  return true;
}

bool ReplyTextWriter::grow(size_t at_least) {
  size_t capacity = std::max({capacity_, kFirstFileBytes, expected_});
  while (capacity < at_least) capacity *= 2;
  if (::ftruncate(text_.fd.get(), static_cast<off_t>(capacity)) != 0) return false;
  void* map =
      map_ ? ::mremap(map_, capacity_, capacity, MREMAP_MAYMOVE)
           : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, text_.fd.get(), 0);
  // On failure the old mapping (if any) stays as it was; the file's extra
  // length is cut by finish().
  if (map == MAP_FAILED) return false;
  // The new pages made and mapped in one call: touched one by one as they
  // fill, each would be a fault of its own, which on a virtual machine
  // cost more than the copy. Advice only; where it is refused the faults
  // come as before.
  ::madvise(static_cast<char*>(map) + capacity_, capacity - capacity_, MADV_POPULATE_WRITE);
  map_ = static_cast<char*>(map);
  capacity_ = capacity;
  return true;
}

ReplyText ReplyTextWriter::finish() {
  if (map_) {
    ::munmap(map_, capacity_);
    map_ = nullptr;
    // The seal against writing is refused while a writable mapping exists,
    // so the mapping goes first.
    text_.sealed = ::ftruncate(text_.fd.get(), static_cast<off_t>(text_.size)) == 0 &&
                   ::fcntl(text_.fd.get(), F_ADD_SEALS, reply_file_seals()) == 0;
  }
  if (!text_.fd && text_.pieces.empty()) text_.pieces.emplace_back();
  return std::move(text_);
}

}  // namespace vk::desktop
