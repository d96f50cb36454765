#include "foundation/utils/globalnativeeventlistener.h"

bool GlobalNativeEventListener::nativeEventFilter(const QByteArray &eventType, void *message,
                                                  long *result)
{
    Q_UNUSED(message)
    Q_UNUSED(result)
    if (eventType == "xcb_generic_event_t") {
        // X11: no power notifications arrive this way.
    } else if (eventType == "windows_generic_MSG" || eventType == "windows_dispatcher_MSG") {
        // Power broadcasts would be read here on that platform.
    } else if (eventType == "mac_generic_NSEvent") {
        // Nothing to read on that platform either.
    }
    return false;
}
