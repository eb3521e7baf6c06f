/*
 * Converts between text and integers. tryStrToInt parses in one pass, first the sign, then the
 * base prefix, then the digits, and gives nothing at the first character that does not fit;
 * StrToInt turns that into an exception. The value builds up in 64 bits and is checked after each
 * digit, so even a very long text cannot overflow it.
 */
#include "toolkit/strconv.h"

#include "os/errors.h"

namespace vantelo {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isDecimal(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

} // namespace

std::optional<int32_t> tryStrToInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Refuses empty text, a lone sign and a prefix without digits, such as "-" or "$".
    if (i >= n)
        return std::nullopt;

    uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + uint64_t(d);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // The digits are a bit pattern, not a magnitude: "$FFFFFFFF" is -1, so "-$FFFFFFFF" gives
        // 1.
        const auto pattern = int32_t(uint32_t(value));
        // Negating the pattern wraps like the 32-bit arithmetic it stands for.
        return negative ? int32_t(0u - uint32_t(pattern)) : pattern;
    }

    for (; i < n; ++i) {
        if (!isDecimal(text[i]))
            return std::nullopt;
        value = value * 10 + uint64_t(text[i].unicode() - '0');
        // Lets through one more than the positive limit, because "-2147483648" is valid; the check
        // after the loop refuses it without a minus.
        if (value > 2147483648u)
            return std::nullopt;
    }
    if (!negative && value > 2147483647u)
        return std::nullopt;
    // Negated in 64 bits, since 2147483648 does not fit in int32_t.
    return negative ? int32_t(-int64_t(value)) : int32_t(value);
}

int32_t StrToInt(const QString &text)
{
    if (const auto value = tryStrToInt(text))
        return *value;
    throw ConvertError(text);
}

QString IntToStr(int64_t value) { return QString::number(value); }

} // namespace vantelo
