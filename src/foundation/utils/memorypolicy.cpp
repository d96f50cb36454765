#include "foundation/utils/memorypolicy.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void applyMemoryPolicy()
{
#if defined(__GLIBC__)
    // Fixed values: setting them ends glibc's raising of both.
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
}
