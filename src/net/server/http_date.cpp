#include "net/server/http_date.h"

#include <array>
#include <cstdio>

namespace vantelo {

namespace {

constexpr std::array<const char *, 7> DAY_NAMES {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr std::array<const char *, 12> MONTH_NAMES {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr qint64 SECONDS_PER_DAY = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

int daysInMonth(qint64 year, int month)
{
    static constexpr std::array<int, 12> lengths {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[size_t(month - 1)];
}

// A cursor over the header value; every reader returns false when the text does not fit.
class Reader final {
public:
    explicit Reader(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool literal(char c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }
    bool spaces()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_text[m_pos] == ' ')
            ++m_pos;
        return m_pos > start;
    }
    bool number(int minDigits, int maxDigits, int &value)
    {
        value = 0;
        int digits = 0;
        while (!atEnd() && digits < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos;
            ++digits;
        }
        return digits >= minDigits;
    }
    bool letters(QByteArrayView &word)
    {
        const qsizetype start = m_pos;
        while (!atEnd() && ((m_text[m_pos] >= 'A' && m_text[m_pos] <= 'Z') || (m_text[m_pos] >= 'a' && m_text[m_pos] <= 'z')))
            ++m_pos;
        word = m_text.sliced(start, m_pos - start);
        return !word.isEmpty();
    }
    bool month(int &value)
    {
        QByteArrayView word;
        if (!letters(word))
            return false;
        for (size_t i = 0; i < MONTH_NAMES.size(); ++i) {
            if (word.compare(QByteArrayView(MONTH_NAMES[i]), Qt::CaseInsensitive) == 0) {
                value = int(i) + 1;
                return true;
            }
        }
        return false;
    }
    bool time(int &hour, int &minute, int &second)
    {
        return number(2, 2, hour) && literal(':') && number(2, 2, minute) && literal(':') && number(2, 2, second);
    }
    bool zone()
    {
        QByteArrayView word;
        return letters(word) && (word == "GMT" || word == "UTC");
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Sun, 06 Nov 1994 08:49:37 GMT" or "Sunday, 06-Nov-94 08:49:37 GMT"
bool readWithComma(Reader &in, Fields &f)
{
    QByteArrayView weekday;
    if (!in.letters(weekday) || !in.literal(','))
        return false;
    in.spaces();
    if (!in.number(1, 2, f.day))
        return false;
    if (in.literal('-')) {
        if (!in.month(f.month) || !in.literal('-') || !in.number(2, 4, f.year))
            return false;
        if (f.year < 100)
            f.year += f.year >= 70 ? 1900 : 2000;
    } else if (!in.spaces() || !in.month(f.month) || !in.spaces() || !in.number(4, 4, f.year)) {
        return false;
    }
    return in.spaces() && in.time(f.hour, f.minute, f.second) && in.spaces() && in.zone();
}

// "Sun Nov  6 08:49:37 1994"
bool readAsctime(Reader &in, Fields &f)
{
    QByteArrayView weekday;
    return in.letters(weekday) && in.spaces() && in.month(f.month) && in.spaces() && in.number(1, 2, f.day)
        && in.spaces() && in.time(f.hour, f.minute, f.second) && in.spaces() && in.number(4, 4, f.year);
}

} // namespace

QByteArray formatHttpDate(qint64 secondsSinceEpoch)
{
    qint64 days = secondsSinceEpoch / SECONDS_PER_DAY;
    qint64 rest = secondsSinceEpoch % SECONDS_PER_DAY;
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --days;
    }
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    const auto weekday = size_t(((days % 7) + 7) % 7);
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
                                     DAY_NAMES[weekday], day, MONTH_NAMES[size_t(month - 1)], static_cast<long long>(year),
                                     int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return QByteArray(text, length);
}

std::optional<qint64> parseHttpDate(QByteArrayView text)
{
    // Old browsers append "; length=..." to If-Modified-Since.
    if (const auto semicolon = text.indexOf(';'); semicolon >= 0)
        text = text.first(semicolon);
    text = text.trimmed();
    Fields f;
    Reader withComma(text);
    Reader asctime(text);
    const bool read = text.contains(',') ? readWithComma(withComma, f) && withComma.atEnd()
                                         : readAsctime(asctime, f) && asctime.atEnd();
    if (!read || f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month)
        || f.hour > 23 || f.minute > 59 || f.second > 60)
        return std::nullopt;
    return daysFromCivil(f.year, f.month, f.day) * SECONDS_PER_DAY + f.hour * 3600 + f.minute * 60 + f.second;
}

} // namespace vantelo
