// Thread-safety annotations: clang's -Wthread-safety checks, at compile
// time, that shared state is touched only with the lock that guards it held.
// Each macro expands to clang's attribute, and to nothing under any other
// compiler (the normal build's GCC), so the annotations cost nothing there;
// every clang build of the project compiles with -Werror=thread-safety
// (CMakeLists.txt), so a finding there stops the build.
//
// The words, on a lock type or a member:
//   VK_CAPABILITY("mutex")   the class is a lock (base::Mutex, mutex.h)
//   VK_SCOPED_CAPABILITY     the class holds a lock for its life (MutexLock)
//   VK_GUARDED_BY(m)         the member is read and written with m held
//   VK_PT_GUARDED_BY(m)      what the member points at is, with m held
// and on a function:
//   VK_REQUIRES(m)           the caller holds m (a private *_locked helper)
//   VK_EXCLUDES(m)           the caller must not hold m (the function takes it)
//   VK_ACQUIRE(m) / VK_RELEASE(m) / VK_TRY_ACQUIRE(ok, m)
//                            the function takes, lets go of, or tries for m
//   VK_ASSERT_CAPABILITY(m)  the function checks that m is held
//   VK_RETURN_CAPABILITY(m)  the function answers the lock m
//   VK_NO_THREAD_SAFETY_ANALYSIS
//                            the function is not checked: only where the
//                            analysis cannot follow a correct pattern, always
//                            with a comment saying why it is correct.
// A lambda run with a lock held (a condition's predicate) says so with
// VK_REQUIRES after its parameter list: [&]() VK_REQUIRES(mutex_) { ... }.
#pragma once

#if defined(__clang__)
#define VK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VK_THREAD_ANNOTATION(x)
#endif

#define VK_CAPABILITY(x) VK_THREAD_ANNOTATION(capability(x))
#define VK_SCOPED_CAPABILITY VK_THREAD_ANNOTATION(scoped_lockable)
#define VK_GUARDED_BY(x) VK_THREAD_ANNOTATION(guarded_by(x))
#define VK_PT_GUARDED_BY(x) VK_THREAD_ANNOTATION(pt_guarded_by(x))
#define VK_ACQUIRED_BEFORE(...) VK_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define VK_ACQUIRED_AFTER(...) VK_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define VK_REQUIRES(...) VK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VK_REQUIRES_SHARED(...) VK_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define VK_EXCLUDES(...) VK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VK_ACQUIRE(...) VK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VK_ACQUIRE_SHARED(...) VK_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define VK_RELEASE(...) VK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VK_RELEASE_SHARED(...) VK_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define VK_RELEASE_GENERIC(...) VK_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define VK_TRY_ACQUIRE(...) VK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VK_ASSERT_CAPABILITY(x) VK_THREAD_ANNOTATION(assert_capability(x))
#define VK_RETURN_CAPABILITY(x) VK_THREAD_ANNOTATION(lock_returned(x))
#define VK_NO_THREAD_SAFETY_ANALYSIS VK_THREAD_ANNOTATION(no_thread_safety_analysis)
