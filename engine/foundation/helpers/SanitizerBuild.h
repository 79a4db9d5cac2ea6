#pragma once

namespace orvo
{

/** True in a build under AddressSanitizer or ThreadSanitizer. Such a build runs the same work
    about three times slower and with larger stack frames, so that time limits and stack
    allowances that hold in a plain build are widened by it. GCC names the sanitizers with
    macros, Clang through __has_feature.
*/
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 inline constexpr bool isSanitizerBuild = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  inline constexpr bool isSanitizerBuild = true;
 #else
  inline constexpr bool isSanitizerBuild = false;
 #endif
#else
 inline constexpr bool isSanitizerBuild = false;
#endif

} // namespace orvo
