// The X server helper of the screenshot tests, built into this test.
#include "../screenshots/xserver.cpp"
