#include "net/server/http_date.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

#include <initializer_list>

namespace vantelo {

namespace {

// Qt reads and writes the dates; what is left here is what its parser cannot do:
// - the weekday name is dropped unread: Qt refuses a weekday that does not match the date,
//   and reads the two-digit years of RFC 850 as 19xx, which makes the weekday of every date
//   after 1999 "wrong" to it;
// - the years below 100 are 1970 to 2069 (so "29-Feb-00" is a date), and a year is digits
//   only (Qt's "yyyy" also takes a sign);
// - the parts of a date may stand apart by several spaces (asctime pads its day so);
// - the zone is GMT or UTC; old browsers add "; length=..." after the date;
// - a leap second (":60") is the first second of the next minute.

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The words of the text, split at runs of spaces.
QList<QByteArrayView> words(QByteArrayView text)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            if (i > start)
                parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

QByteArray spaced(std::initializer_list<QByteArrayView> parts)
{
    QByteArray text;
    for (const QByteArrayView part : parts) {
        if (!text.isEmpty())
            text += ' ';
        text.append(part);
    }
    return text;
}

// The date (with a year of four digits) and the time ("hh:mm:ss") of a text, for Qt to read.
struct Fields {
    QByteArray date;
    const char *dateFormat = nullptr;
    QByteArray time;
};

// "06 Nov 1994 08:49:37 GMT" (RFC 1123) or "06-Nov-94 08:49:37 GMT" (RFC 850), after "Sun,".
bool fieldsWithComma(const QList<QByteArrayView> &parts, Fields &fields)
{
    const bool rfc850 = parts.size() == 3;
    if (!(parts.size() == 5 || rfc850) || (parts.last() != "GMT" && parts.last() != "UTC"))
        return false;
    fields.time = parts[parts.size() - 2].toByteArray();
    if (!rfc850) {
        fields.date = spaced({parts[0], parts[1], parts[2]});
        fields.dateFormat = "d MMM yyyy";
        return parts[2].size() == 4 && isDigits(parts[2]);
    }
    const QList<QByteArray> date = parts[0].toByteArray().split('-');   // day, month, year
    if (date.size() != 3 || !isDigits(date[2]) || date[2].size() < 2 || date[2].size() > 4)
        return false;
    const int year = date[2].toInt();
    fields.date = date[0] + '-' + date[1] + '-'
        + (year < 100 ? QByteArray::number(year < 70 ? 2000 + year : 1900 + year) : date[2].rightJustified(4, '0'));
    fields.dateFormat = "d-MMM-yyyy";
    return true;
}

// "Nov  6 08:49:37 1994" (asctime), after "Sun ".
bool fieldsAsctime(const QList<QByteArrayView> &parts, Fields &fields)
{
    if (parts.size() != 4 || parts[3].size() != 4 || !isDigits(parts[3]))
        return false;
    fields.date = spaced({parts[0], parts[1], parts[3]});
    fields.dateFormat = "MMM d yyyy";
    fields.time = parts[2].toByteArray();
    return true;
}

} // namespace

QByteArray formatHttpDate(qint64 secondsSinceEpoch)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC);
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

std::optional<qint64> parseHttpDate(QByteArrayView text)
{
    // Old browsers append "; length=..." to If-Modified-Since.
    if (const auto semicolon = text.indexOf(';'); semicolon >= 0)
        text = text.first(semicolon);
    text = text.trimmed();

    qsizetype weekdayEnd = 0;
    while (weekdayEnd < text.size() && isLetter(text[weekdayEnd]))
        ++weekdayEnd;
    const bool withComma = text.contains(',');
    if (weekdayEnd == 0 || weekdayEnd == text.size() || text[weekdayEnd] != (withComma ? ',' : ' '))
        return std::nullopt;
    const QList<QByteArrayView> parts = words(text.sliced(weekdayEnd + 1));
    Fields fields;
    if (!(withComma ? fieldsWithComma(parts, fields) : fieldsAsctime(parts, fields)))
        return std::nullopt;
    const bool leapSecond = fields.time.endsWith(":60");
    if (leapSecond)
        fields.time.replace(fields.time.size() - 2, 2, "59");
    // Read apart, a date and a time know nothing of zones: no local time gets in the way.
    const QLocale c = QLocale::c();
    const QDate date = c.toDate(QString::fromLatin1(fields.date), QLatin1String(fields.dateFormat));
    const QTime time = c.toTime(QString::fromLatin1(fields.time), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() + (leapSecond ? 1 : 0);
}

} // namespace vantelo
