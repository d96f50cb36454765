#include "foundation/utils/memorypolicy.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void applyMemoryPolicy()
{
#if defined(__GLIBC__)
    // glibc's own starting values, fixed: setting them ends the raising.
    const int threshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
#endif
}
