// Whether this program runs under AddressSanitizer, whose allocator keeps
// freed blocks a while and whose every allocation costs many times more:
// figures of memory or of time that a test checks mean something else
// there. g++ says so by a macro, clang only through __has_feature.
#pragma once

namespace vk::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace vk::testing
