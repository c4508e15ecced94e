#include "base/service_thread.h"

#include <string>
#include <system_error>

namespace vk::base {

// What the new thread takes over: its name and its body.
struct ServiceThread::Launch {
  std::string name;
  std::unique_ptr<Runnable> body;
};

namespace {

constexpr size_t kLongestName = 15;  // the kernel keeps 16 bytes, the NUL among them

// Creation's attributes, destroyed on every way out.
class Attributes {
 public:
  Attributes() { rc_ = ::pthread_attr_init(&attr_); }
  ~Attributes() {
    if (rc_ == 0) ::pthread_attr_destroy(&attr_);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  int status() const { return rc_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  int rc_;
};

}  // namespace

ServiceThread ServiceThread::launch(std::string_view name, std::unique_ptr<Runnable> body,
                                    Options options) {
  auto launch =
      std::make_unique<Launch>(Launch{std::string(name.substr(0, kLongestName)), std::move(body)});
  Attributes attributes;
  int rc = attributes.status();
  if (rc == 0 && options.stack_bytes != 0)
    rc = ::pthread_attr_setstacksize(attributes.get(), options.stack_bytes);
  ServiceThread thread;
  if (rc == 0)
    rc = ::pthread_create(&thread.thread_, attributes.get(), &ServiceThread::run, launch.get());
  if (rc != 0) throw std::system_error(std::error_code(rc, std::generic_category()));
  launch.release();  // the thread's now
  thread.running_ = true;
  return thread;
}

void* ServiceThread::run(void* data) noexcept {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  // Named from inside: cheaper than from the creator (no file to write), and
  // only a name, so a refusal is of no account.
  ::pthread_setname_np(::pthread_self(), launch->name.c_str());
  launch->body->run();
  return nullptr;
}

ServiceThread& ServiceThread::operator=(ServiceThread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = other.thread_;
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

void ServiceThread::join() noexcept {
  if (!running_) return;
  running_ = false;
  ::pthread_join(thread_, nullptr);
}

void ServiceThread::detach() noexcept {
  if (!running_) return;
  running_ = false;
  ::pthread_detach(thread_);
}

}  // namespace vk::base
