#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace vantelo {

// Whole-text integer conversion: leading spaces, an optional sign, then decimal digits in
// the signed 32-bit range or a hexadecimal number introduced by "$", "x", "X", "0x" or "0X"
// taken as a 32-bit two's-complement pattern ("$FFFFFFFF" is -1). Nothing may follow.
std::optional<int32_t> tryStrToInt(QStringView text);

// As tryStrToInt, raising ConvertError ("'%s' is not a valid integer value") on failure.
int32_t StrToInt(const QString &text);

// Decimal text of a number, without leading zeros.
QString IntToStr(int64_t value);

} // namespace vantelo
