// ReplyTextWriter: the window's reply text, written once, in a form that can be
// handed to the page's process without a copy.
//
// The text goes into pieces of memory of about `piece` bytes while it is
// short. Once it passes `spill_at` bytes it moves into a memory file
// (memfd_create) and every later byte is written straight into that file's
// mapping, which grows as needed. finish() ends it: a file is unmapped, cut
// to the text's length and sealed against any change (writing, growing,
// shrinking, further seals), so a reader in another process that maps it
// sees exactly these bytes for as long as it keeps them. Where the system
// refuses a memory file, the text simply stays in pieces.
//
// Not thread-safe; one writer per reply. The file descriptor of the result
// is owned by it and closed with it.
//
// Why a memory file: the whole listing reached the page in 1.1 s this way
// against 2.3 s through the script message's pieces (under load; quiet,
// Transactions opened in 1.52 s against 2.08 s). The page's extension makes
// the page's string straight from the file's pages. An ArrayBuffer over the
// mapping stops the web process (its engine takes no outside memory), and a
// byte array of its own decoded with TextDecoder cost 65–150 ms more for
// 17 MB. The file is made at the text's length at once and its pages
// populated in one call (MADV_POPULATE_WRITE): faulted in page by page it
// cost about 100 ms.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/file.h"

namespace vk::desktop {

class ReplyText {
 public:
  ReplyText() = default;
  ReplyText(ReplyText&& other) noexcept = default;
  ReplyText& operator=(ReplyText&& other) noexcept = default;
  ReplyText(const ReplyText&) = delete;
  ReplyText& operator=(const ReplyText&) = delete;

  // The text in memory (empty when it is in a file).
  std::vector<std::string> pieces;
  // The memory file holding the text, or none; `sealed` says whether its
  // seals are in place (only a sealed file may be handed on).
  base::Fd fd;
  bool sealed = false;
  // The text's length in bytes, wherever it is.
  size_t size = 0;
};

class ReplyTextWriter final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  // spill_at == npos: never into a file. `expected`: about how long the
  // text will be, if known (the file is made that long at once).
  ReplyTextWriter(size_t piece, size_t spill_at, size_t expected = 0);
  ~ReplyTextWriter() override;
  ReplyTextWriter(const ReplyTextWriter&) = delete;
  ReplyTextWriter& operator=(const ReplyTextWriter&) = delete;

  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override;

  // Ends the text; the writer is spent afterwards.
  ReplyText finish();

 private:
  bool spill();
  bool grow(size_t at_least);
  void append_pieces(const char* s, size_t length);

  size_t piece_;
  size_t spill_at_;
  ReplyText text_;
  size_t expected_;
  char* map_ = nullptr;
  size_t capacity_ = 0;
};

// The seals a handed-on reply file carries.
int reply_file_seals();

}  // namespace vk::desktop
