/*
 * Checks the conversion of text to int and the multiply-then-divide helper against tables of fixed
 * cases. A slot whose name ends in _data fills the rows, and Qt Test runs the slot of the same
 * name once for each; the two share their column names and types, so a column changed in one must
 * be changed in the other. One slot stands apart and checks the message of the variant that
 * throws.
 */
#include "os/errors.h"
#include "toolkit/muldiv.h"
#include "toolkit/strconv.h"

#include <QtTest>

using namespace vantelo;

class TestStrconv final : public QObject {
    Q_OBJECT
private slots:
    void conversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "40" << true << 40;
        QTest::newRow("leading spaces") << "   40" << true << 40;
        QTest::newRow("trailing space") << "40 " << false << 0;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("negative") << "-3" << true << -3;
        QTest::newRow("int max") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so the plain literal
        // would have a wider type.
        QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("above int max") << "2147483648" << false << 0;
        QTest::newRow("below int min") << "-2147483649" << false << 0;
        QTest::newRow("dollar hex") << "$1E" << true << 30;
        QTest::newRow("0x hex") << "0x1E" << true << 30;
        QTest::newRow("0X hex") << "0X1e" << true << 30;
        QTest::newRow("x hex") << "x1E" << true << 30;
        // Hex digits fill a 32-bit pattern, so eight Fs give -1; the next row needs a 33rd bit and
        // fails.
        QTest::newRow("hex pattern -1") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex too wide") << "$100000000" << false << 0;
        QTest::newRow("negated hex") << "-$10" << true << -16;
        QTest::newRow("bare dollar") << "$" << false << 0;
        QTest::newRow("bare 0x") << "0x" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("percent") << "40%" << false << 0;
        QTest::newRow("fraction") << "2.5" << false << 0;
        QTest::newRow("word") << "abc" << false << 0;
        QTest::newRow("tab before") << "\t5" << false << 0;
        QTest::newRow("leading zeros") << "007" << true << 7;
    }
    void conversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto result = tryStrToInt(text);
        QCOMPARE(result.has_value(), ok);
        // A refused text leaves the optional empty, and reading it would be undefined; the 0 in
        // those rows is never compared.
        if (ok)
            QCOMPARE(*result, value);
    }
    void strictConversionText()
    {
        try {
            StrToInt(QStringLiteral("abc"));
            QFAIL("no error raised");
        } catch (const ConvertError &e) {
            QCOMPARE(e.text(), QStringLiteral("'abc' is not a valid integer value"));
        }
    }
    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 64 << 325 << 256 << 81;        // 81.25
        QTest::newRow("half rounds up") << 1 << 128 << 256 << 1; // 0.5
        QTest::newRow("negative half away from zero") << -1 << 128 << 256 << -1;
        QTest::newRow("colour step") << 64 << -64 << 255 << -16; // -16.06
        // The product, 6000000000, exceeds 32 bits, but the quotient fits again.
        QTest::newRow("no overflow") << 2000000000 << 3 << 4 << 1500000000;
        // -1 also marks failure, so it looks the same as a true result of -1, as in the row of the
        // negative half.
        QTest::newRow("zero divisor") << 5 << 5 << 0 << -1;
        QTest::newRow("result too large") << 2000000000 << 4 << 1 << -1;
    }
    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, expected);
        QCOMPARE(MulDiv(a, b, c), expected);
    }
};

QTEST_APPLESS_MAIN(TestStrconv)
#include "tst_strconv.moc"
