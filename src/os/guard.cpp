/*
 * Holds one process-wide sink for failure texts and turns the exception being handled into such a
 * text.
 */
#include "os/guard.h"

#include "os/quit_request.h"

#include <QDebug>

#include <exception>
#include <new>
#include <stdexcept>

namespace vantelo {

namespace {

ErrorSink &sink()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static ErrorSink current;
    return current;
}

} // namespace

ErrorSink setErrorSink(ErrorSink newSink)
{
    return std::exchange(sink(), std::move(newSink));
}

void showError(const QString &text)
{
    if (quitRequested())
        return;
    try {
        if (sink())
            sink()(text);
        else
            qWarning().noquote() << text;
    } catch (...) {
        // Showing a failure must never become one.
    }
}

QString currentExceptionText()
{
    try {
        // Rethrows the exception being handled to sort it by type; bad_alloc must come before
        // std::exception, its base.
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace vantelo
