#include "foundation/utils/localzone.h"

#include <cstdlib>
#include <ctime>

void pinLocalZone()
{
    // The leading colon asks for a zone file by path: the default zone,
    // the same one the library reads with TZ unset.
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}
