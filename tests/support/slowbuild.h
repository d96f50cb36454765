#pragma once
// The sanitizer build runs the same code several times slower, and the
// in-process emulator answers on the test's own thread, as slowly. A wait
// that stands for "the service did not answer in time" (not for a test's
// patience) is scaled by slowBuildFactor(), so that it still tells a lost
// service from a slow build; the ordinary build keeps its figure.

constexpr bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

constexpr int slowBuildFactor()
{
    return underAddressSanitizer() ? 4 : 1;
}
