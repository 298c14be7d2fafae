// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which
// state, and which functions must hold it, are declared here and checked at
// compile time in clang builds. Other compilers see nothing.
// libstdc++'s std::mutex carries no capability attribute, so the state is
// guarded by Locking::Mutex, a thin annotated wrapper around it.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define QUILLANE_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define QUILLANE_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) QUILLANE_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY QUILLANE_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) QUILLANE_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) QUILLANE_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) QUILLANE_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) QUILLANE_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUILLANE_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) QUILLANE_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS QUILLANE_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace Locking {

class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class Lock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope, like std::unique_lock: it may be let go and
// taken again, and waited on with a condition variable.
class SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~Lock() RELEASE() {}
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Unlock() RELEASE() { lock_.unlock(); }
  void Relock() ACQUIRE() { lock_.lock(); }
  // Waits for a notification (or a spurious wake-up): the mutex is let go
  // meanwhile and held again on return, so for the analysis it stays held.
  // Callers test their condition in a loop around it.
  void Wait(std::condition_variable& condition) { condition.wait(lock_); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace Locking
