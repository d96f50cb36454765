// The X server helper of the widget screenshots, built into this program too.
#include "../screenshots/xserver.cpp"
