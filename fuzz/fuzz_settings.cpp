// Feeds arbitrary bytes as the settings file (what a person may leave in it by hand) through
// the settings reader, then writes one key and reads everything again.
//
// The input is the file; when it holds a NUL byte, what follows the last one is the text to
// write (decoded as UTF-8), as a port or folder field may hold any text.
//
// Findings: a crash or sanitizer report, a value longer than a value can be, a written value
// that does not read back as written (line breaks as blanks, outer blanks dropped, cut to
// its length), a write that changes what another key reads, or a second identical write
// that changes the file again.

#include "os/errors.h"
#include "toolkit/ini_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype MAX_VALUE_LENGTH = 2047;
const QString SECTION = QStringLiteral("Settings");

const QStringList &keys()
{
    static const QStringList names = {"Top", "Left", "Height", "Width", "Quality", "SendScreen",
                                      "Port", "Refresh", "Dir", "DNShost"};
    return names;
}

[[noreturn]] void finding(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz_settings: %s\n%s\n", what, qPrintable(detail.left(400)));
    std::abort();
}

QString scratchFile()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        finding("no temporary folder");
    return dir.filePath("vantelo.ini");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        finding("the settings file went missing");
    return file.readAll();
}

void setFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        finding("cannot write the settings file");
}

QStringList readAll(const vantelo::TIniFile &ini)
{
    QStringList values;
    for (const QString &key : keys()) {
        const QString value = ini.ReadString(SECTION, key, QStringLiteral("<absent>"));
        if (value.size() > MAX_VALUE_LENGTH)
            finding("value longer than a value can be", key);
        ini.ReadInteger(SECTION, key, 30);
        ini.ReadBool(SECTION, key, false);
        values << value;
    }
    return values;
}

// What a written value reads back as.
QString asRead(QString value)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && (value[from] == u' ' || value[from] == u'\t'))
        ++from;
    while (to > from && (value[to - 1] == u' ' || value[to - 1] == u'\t'))
        --to;
    value = value.mid(from, to - from);
    if (value.size() > MAX_VALUE_LENGTH)
        value.truncate(value.at(MAX_VALUE_LENGTH - 1).isHighSurrogate() ? MAX_VALUE_LENGTH - 1 : MAX_VALUE_LENGTH);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.lastIndexOf('\0');
    const QByteArray file = nul < 0 ? input : input.left(nul);
    const QString value = nul < 0 ? QStringLiteral("8080") : QString::fromUtf8(input.mid(nul + 1));
    const int written = int(size % size_t(keys().size()));

    const QString path = scratchFile();
    setFile(path, file);
    vantelo::TIniFile ini(path);
    QStringList before = readAll(ini);

    try {
        ini.WriteString(SECTION, keys()[written], value);
    } catch (const vantelo::Error &error) {
        finding("a write into a plain file failed", error.text());
    }
    const QStringList after = readAll(ini);
    before[written] = asRead(value);
    if (after != before)
        finding("a write changed what the file reads as", after.join(u'|'));

    const QByteArray once = fileBytes(path);
    ini.WriteString(SECTION, keys()[written], value);
    if (fileBytes(path) != once)
        finding("writing the same value again changed the file");
    return 0;
}
