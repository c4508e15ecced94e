// SharingError: how a sharing command fails. what() is one plain sentence,
// shown to the person as it comes (a refusal of this computer, the host's
// own sentence relayed, or a store's display text).
#pragma once

#include <string>

#include "base/error.h"

namespace vk::net {

class SharingError : public base::Error {
 public:
  explicit SharingError(const std::string& sentence) : base::Error(sentence) {}
};

}  // namespace vk::net
