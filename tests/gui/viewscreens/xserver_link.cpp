// The X server set-up of the screenshot tests, shared with this area.
#include "../screenshots/xserver.cpp"
