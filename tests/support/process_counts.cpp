/*
 * Counts this process's open descriptors and threads by listing its /proc folders.
 */
#include "support/process_counts.h"

#include <QDir>

namespace vantelo::test {

namespace {

// QDir::System is needed to list links to sockets and pipes, whose targets are not files.
int entriesOf(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

} // namespace

int openDescriptors() { return entriesOf(QStringLiteral("/proc/self/fd")); }

int runningThreads() { return entriesOf(QStringLiteral("/proc/self/task")); }

} // namespace vantelo::test
