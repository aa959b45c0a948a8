// Which sanitizer instruments this build: gcc says so by __SANITIZE_*__,
// clang by __has_feature. A sanitizer's own calls (its hooks, its options)
// link only where that sanitizer is on, so a test reaches them only under
// ZEQ_ASAN or ZEQ_TSAN; merely finding the sanitizer's headers, which every
// compiler ships, tells nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZEQ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEQ_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ZEQ_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEQ_TSAN 1
#endif
#endif
