// The X server helper of the screenshot tests, shared.
#include "../screenshots/xserver.h"
