#pragma once
// Timed sequences as C++20 coroutines:
//   Routine display() { co_await Seconds(0.7f); DisplayGameplay(); }
//   StartRoutine(display());
// The body runs at once up to its first wait; the scene resumes it on the frame
// whose game time has reached the end of the wait.
#include "compat.h"
#include <cstddef>
#include <exception>

namespace zt {

class RoutineScheduler;

class Routine {
 public:
  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    // Routine frames come from a small pool: a routine started during a run (the
    // hand-over, a restart) allocates nothing once the pool holds a frame of its size.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* frame, std::size_t bytes);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = {};
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  Handle handle_{};
};

class RoutineScheduler {
 public:
  virtual ~RoutineScheduler() = default;
  virtual void Wait(Routine::Handle h, float seconds) = 0;
};

/// Awaitable: suspends the routine for this many seconds of game time.
struct Seconds {
  constexpr explicit Seconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { h.promise().scheduler->Wait(h, seconds); }
  void await_resume() const noexcept {}
};

}  // namespace zt
