// What the program and its extension of the web process (page_extension.cpp)
// say to each other, in one place for both: a name or a seal set that
// differed would send every large reply the slow way, or leave it unread.
#pragma once

#include <fcntl.h>

namespace vk::desktop::page_messages {

// The extension's first message, once it is loaded into a page's process.
inline constexpr const char* kHello = "vk-page-extension-ready";
// A reply's text as a sealed memory file: (call id, size) and the file.
inline constexpr const char* kReply = "vk-reply";
// The program's word that the page is at rest after a large reply: the
// extension has the page's script engine collect its garbage.
inline constexpr const char* kCollect = "vk-collect";
// The seals such a file carries: no write, no change of size, no further seal.
inline constexpr int kReplyFileSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace vk::desktop::page_messages
