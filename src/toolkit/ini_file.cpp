#include "toolkit/ini_file.h"

#include "os/atomic_file.h"
#include "os/errors.h"
#include "os/read_file.h"
#include "toolkit/strconv.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <optional>
#include <utility>
#include <vector>

namespace vantelo {

namespace {

constexpr qsizetype MAX_VALUE_LENGTH = 2047;
// Far beyond any settings file; a bigger one is not ours to load (or to rewrite) whole.
constexpr qint64 MAX_SETTINGS_SIZE = 16 * 1024 * 1024;
constexpr QByteArrayView UTF8_BOM = "\xEF\xBB\xBF";

enum class LineKind { Other, Blank, Comment, Section, Key };

// One line of the file as byte offsets, so that lines a write does not touch are copied as
// they were.
struct IniLine {
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // before the line end
    qsizetype end = 0;        // after the line end
    bool terminated = false;  // ends in LF; a last line without one may still end in a lone CR
    LineKind kind = LineKind::Other;
    QByteArrayView name;
    QByteArrayView value;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

void classify(IniLine &line, QByteArrayView content)
{
    const QByteArrayView text = trimmed(content);
    if (text.isEmpty()) {
        line.kind = LineKind::Blank;
        return;
    }
    if (text.front() == ';' || text.front() == '#') {
        line.kind = LineKind::Comment;
        return;
    }
    if (text.front() == '[') {
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimmed(text.sliced(1, close - 1));
            return;
        }
    }
    const qsizetype equals = text.indexOf('=');
    if (equals > 0) {
        line.kind = LineKind::Key;
        line.name = trimmed(text.first(equals));
        line.value = trimmed(text.sliced(equals + 1));
        if (line.name.isEmpty())
            line.kind = LineKind::Other;
    }
}

std::vector<IniLine> splitLines(QByteArrayView bytes)
{
    std::vector<IniLine> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        IniLine line;
        line.begin = pos;
        const qsizetype newline = bytes.indexOf('\n', pos);
        line.terminated = newline >= 0;
        line.end = line.terminated ? newline + 1 : bytes.size();
        line.contentEnd = line.terminated ? newline : bytes.size();
        if (line.contentEnd > line.begin && bytes[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        qsizetype contentBegin = line.begin;
        if (pos == 0 && bytes.startsWith(UTF8_BOM))
            contentBegin = qMin(UTF8_BOM.size(), line.contentEnd);
        classify(line, bytes.sliced(contentBegin, line.contentEnd - contentBegin));
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

QString decodeText(QByteArrayView bytes)
{
    // A byte order mark that begins a value is part of it, like any other character; the
    // file's own mark is skipped before the first line is split.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

bool sameName(QByteArrayView bytes, const QString &name)
{
    return decodeText(bytes).compare(name, Qt::CaseInsensitive) == 0;
}

// Where a section and one of its keys lie; indexes into the line list, -1 when absent.
struct Location {
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype lastEntry = -1; // last line of the section that is neither blank nor a comment
};

Location locate(const std::vector<IniLine> &lines, const QString &section, const QString &key)
{
    Location where;
    qsizetype i = 0;
    for (; i < qsizetype(lines.size()); ++i) {
        if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section))
            break;
    }
    if (i == qsizetype(lines.size()))
        return where;
    where.section = where.lastEntry = i;
    for (++i; i < qsizetype(lines.size()) && lines[i].kind != LineKind::Section; ++i) {
        const IniLine &line = lines[i];
        if (line.kind == LineKind::Blank || line.kind == LineKind::Comment)
            continue;
        where.lastEntry = i;
        if (where.key < 0 && line.kind == LineKind::Key && sameName(line.name, key))
            where.key = i;
    }
    return where;
}

enum class LoadStatus { Missing, Loaded, Unusable };

struct Loaded {
    LoadStatus status = LoadStatus::Missing;
    QByteArray bytes;
};

Loaded loadFile(const QString &path)
{
    // Fresh metadata on every use: the file may have been edited since the last one.
    const QFileInfo info(path);
    if (!info.exists())
        return {LoadStatus::Missing, {}};
    // Opening a pipe or a device could block or never end; a folder has no text.
    if (!info.isFile() || info.size() > MAX_SETTINGS_SIZE)
        return {LoadStatus::Unusable, {}};
    // Read by the file's own size: a buffer of the largest size allowed, made for every key
    // read, cost more than the reading itself.
    try {
        QByteArray bytes = readWholeFile(path);
        if (bytes.size() > MAX_SETTINGS_SIZE)
            return {LoadStatus::Unusable, {}};
        return {LoadStatus::Loaded, std::move(bytes)};
    } catch (const FileOpenError &) {
        return {LoadStatus::Unusable, {}};
    }
}

QString cutValue(QString value)
{
    if (value.size() <= MAX_VALUE_LENGTH)
        return value;
    qsizetype length = MAX_VALUE_LENGTH;
    // Never leave half of a surrogate pair behind.
    if (value.at(length - 1).isHighSurrogate())
        --length;
    value.truncate(length);
    return value;
}

QByteArray lineEndOf(const QByteArray &bytes, const std::vector<IniLine> &lines)
{
    for (const IniLine &line : lines) {
        if (line.terminated)
            return bytes.sliced(line.contentEnd, line.end - line.contentEnd);
    }
    return QByteArrayLiteral("\r\n");
}

QByteArray keyLine(const QString &key, QString value)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    return key.toUtf8() + '=' + value.toUtf8();
}

QByteArray withValue(const QByteArray &bytes, const QString &section, const QString &key,
                     const QString &value)
{
    const std::vector<IniLine> lines = splitLines(bytes);
    const Location where = locate(lines, section, key);
    const QByteArray eol = lineEndOf(bytes, lines);
    QByteArray result = bytes;

    if (where.key >= 0) {
        const IniLine &line = lines[size_t(where.key)];
        // Only the value changes: the key keeps the spelling it has in the file.
        result.replace(line.begin, line.contentEnd - line.begin,
                       keyLine(QString::fromUtf8(line.name.data(), line.name.size()), value));
        return result;
    }
    if (where.section >= 0) {
        const IniLine &after = lines[size_t(where.lastEntry)];
        const QByteArray insert = keyLine(key, value) + eol;
        // An unterminated last line (a lone CR is no line end) is ended first, or the new
        // key would join it and be lost.
        if (after.terminated)
            result.insert(after.end, insert);
        else
            result.replace(after.contentEnd, after.end - after.contentEnd, eol + insert);
        return result;
    }
    if (!lines.empty()) {
        const IniLine &last = lines.back();
        if (!last.terminated)
            result.replace(last.contentEnd, last.end - last.contentEnd, eol);
        if (last.kind != LineKind::Blank)
            result += eol;
    }
    result += '[' + section.toUtf8() + ']' + eol + keyLine(key, value) + eol;
    return result;
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key, int32_t def) const
{
    return ReadStoredInteger(section, key).value_or(def);
}

std::optional<int32_t> TIniFile::ReadStoredInteger(const QString &section, const QString &key) const
{
    QString text = ReadString(section, key, QString());
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.replace(0, 2, u'$');
    return tryStrToInt(text);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Loaded file = loadFile(m_fileName);
    if (file.status != LoadStatus::Loaded)
        return def;
    const std::vector<IniLine> lines = splitLines(file.bytes);
    const Location where = locate(lines, section, key);
    if (where.key < 0)
        return def;
    return cutValue(decodeText(lines[size_t(where.key)].value));
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const Loaded file = loadFile(m_fileName);
    return file.status == LoadStatus::Loaded && locate(splitLines(file.bytes), section, key).key >= 0;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A file that exists but cannot be read whole is not rewritten: its keys would be lost.
    const Loaded file = loadFile(m_fileName);
    if (file.status == LoadStatus::Unusable)
        throw WriteError(m_fileName);
    const QByteArray bytes = withValue(file.bytes, section, key, value);
    if (writeFileAtomically(m_fileName, bytes, AtomicWriteOptions{.durable = true}) != 0)
        throw WriteError(m_fileName);
}

} // namespace vantelo
