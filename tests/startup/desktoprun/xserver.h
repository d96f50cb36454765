// The X server helper of the screenshot tests, shared.
#include "../../gui/screenshots/xserver.h"
