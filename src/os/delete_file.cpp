/*
 * Checks with lstat() before unlink(), so a link whose target is gone still counts as present and
 * is removed.
 */
#include "os/delete_file.h"

#include "os/errors.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {

void deleteFileIfPresent(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return;
    if (::unlink(name.constData()) != 0)
        throw Error(systemErrorText(errno));
}

} // namespace vantelo
