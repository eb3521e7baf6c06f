/*
 * Runs the calling thread's pending Qt events, user input included.
 */
#include "toolkit/process_messages.h"

#include <QCoreApplication>

namespace vantelo {

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vantelo
