#include "foundation/utils/workerloops.h"

#include <QByteArray>
#include <QtGlobal>

void applyWorkerLoopPolicy()
{
    // Qt reads this as each QThread starts, also the network threads it
    // makes itself, which no other setting reaches. A value already given
    // (by the user, for a test) stays.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", QByteArrayLiteral("1"));
}
