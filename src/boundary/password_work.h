// PasswordWork: how the password derivations of an operation (Argon2id:
// about 19 MiB of memory and 50 ms of processor each) are run for the one
// who called it. A caller that lends none (the window, a test) has them run
// at once. The hosting computer lends one per signed-in connection: it runs
// them in turn with its sign-ins' checks, so a peer's calls can never hold
// more of them at once than its sign-ins can, and it counts a person's wrong
// current passwords as failed sign-ins.
#pragma once

#include <functional>

namespace vk::boundary {

class PasswordWork {
 public:
  virtual ~PasswordWork() = default;

  // Checks the person's current password: `verify` answers whether it is
  // right, and is run in turn with the caller's other password work; the
  // answer is counted as a sign-in's would be. Throws BoundaryError
  // (invalid) without running `verify` while wrong passwords have locked
  // the person out.
  virtual bool check_current(const std::function<bool()>& verify) = 0;

  // Runs `derive` (a new password's hash) in turn with the caller's other
  // password work. What `derive` throws passes through.
  virtual void derive(const std::function<void()>& derive) = 0;
};

}  // namespace vk::boundary
