// Which sanitizers instrument this build (the sanitizer builds of ./scripts/test, or any
// -fsanitize build): tests of what only they catch compile under these.
#pragma once

#ifndef __has_feature
#define __has_feature(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define ZV_SANITIZE_ADDRESS 1
#endif
#if __has_feature(undefined_behavior_sanitizer)  // clang only: GCC does not say
#define ZV_SANITIZE_UNDEFINED 1
#endif
#if defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
#define ZV_SANITIZE_THREAD 1
#endif
