/*
 * Delivers posted events first, then processes whatever else is pending, without waiting.
 */
#include "platform/process_messages.h"

#include <QCoreApplication>

namespace vantelo {

void ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vantelo
