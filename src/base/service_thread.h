// ServiceThread: a thread of its own for a loop that lasts as long as its
// owner wants it (an accept loop, a watchdog, a reader blocked on a socket,
// a wait for news), which would otherwise keep a TaskThreads thread
// (task_threads.h) from every task after it. Work that ends by itself goes
// to TaskThreads instead; nothing outside src/base makes a thread any other
// way (scripts/check-doors).
//
// start(name, body) runs body once on a new thread named `name` (what ps,
// top and a debugger show; the system keeps 15 bytes of it, the rest is
// cut). It throws std::system_error, whose what() is the system's text for
// the errno alone (as std::thread's), when no thread can be had; body has
// not run then and is destroyed before the throw. body must not throw: an
// exception leaving it ends the process, as with std::thread.
//
// The owner ends the loop its own way (a flag, a shut-down socket, a wake),
// then join() waits for body to return; the destructor and a move onto a
// ServiceThread that holds a thread join too, so the owner must have asked
// the loop to end by then. detach() lets the thread go on alone: body must
// then hold whatever it uses. One that holds no thread (made empty, moved
// from, joined or detached) joins nothing and detaches nothing. join() and
// detach() are not for the thread itself, nor for two threads at once.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace vk::base {

class ServiceThread {
 public:
  struct Options {
    // The new thread's stack in bytes; 0 for the system's default.
    size_t stack_bytes = 0;
  };

  ServiceThread() = default;
  ServiceThread(ServiceThread&& other) noexcept
      : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}
  ServiceThread& operator=(ServiceThread&& other) noexcept;
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;
  ~ServiceThread() { join(); }

  template <class Body>
  static ServiceThread start(std::string_view name, Body body, Options options) {
    return launch(name, std::make_unique<Holder<Body>>(std::move(body)), options);
  }
  template <class Body>
  static ServiceThread start(std::string_view name, Body body) {
    return start(name, std::move(body), Options{});
  }

  // Whether it holds a thread not yet joined or detached.
  bool joinable() const { return running_; }
  void join() noexcept;
  void detach() noexcept;

 private:
  struct Runnable {
    virtual ~Runnable() = default;
    virtual void run() = 0;
  };
  template <class Body>
  struct Holder final : Runnable {
    explicit Holder(Body b) : body(std::move(b)) {}
    void run() override { body(); }
    Body body;
  };

  struct Launch;
  static ServiceThread launch(std::string_view name, std::unique_ptr<Runnable> body,
                              Options options);
  static void* run(void* launch) noexcept;

  pthread_t thread_{};
  bool running_ = false;
};

}  // namespace vk::base
