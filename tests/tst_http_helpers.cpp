// The web server's pure helpers, each on its own: byte ranges, HTTP dates, request paths and
// content types. The same cases reach them through sockets in tst_http_answers; here a fault
// points at its helper and its row.

#include "net/server/byte_range.h"
#include "net/server/content_type.h"
#include "net/server/http_date.h"
#include "net/server/request_path.h"

#include <QLocale>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace vantelo;

// QtTest keeps the values of its data rows by meta type, so the types of the columns below are
// declared here. The macro has to stand at global scope, hence before the unnamed namespace opens.
Q_DECLARE_METATYPE(ByteRange::Kind)
Q_DECLARE_METATYPE(RequestPath::Status)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Sets an environment variable for as long as it lives; the time zone is read again.
class ScopedZone final {
public:
    // The initialisers read the old value before the body overwrites it. m_had is kept as well
    // because qgetenv gives an empty value both for a variable that is empty and for one that is
    // not set. tzset makes the C library take up the new zone.
    explicit ScopedZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Puts back exactly what was there: a variable that was not set is removed again, not left as
    // an empty one. Without tzset the C library could go on with the zone set above.
    ~ScopedZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    Q_DISABLE_COPY_MOVE(ScopedZone)

private:
    bool m_had;
    QByteArray m_old;
};

// Sets the default locale for as long as it lives.
class ScopedLocale final {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }
    Q_DISABLE_COPY_MOVE(ScopedLocale)

private:
    // Default construction gives a copy of the default locale of that moment. Members are built
    // before the constructor's body runs, so this holds the old locale and not the one that the
    // body sets.
    QLocale m_old;
};

constexpr qint64 SUNDAY = 784111777;   // Sun, 06 Nov 1994 08:49:37 GMT
// The expected result for a date that is refused. It has to be an empty optional, as no number can
// stand for failure: -1 is a real result, one second before 1970.
const std::optional<qint64> NONE;

} // namespace

// Apart from datesIgnoreLocaleAndZone, the tests come in pairs: QtTest runs each function once for
// every row that its namesake ending in _data adds. A new case is therefore a new row, and the
// row's name shows in the report when it fails.
class TestHttpHelpers final : public QObject {
    Q_OBJECT
private slots:
    // Both first and last are inclusive. They are compared for a Part alone; the zeros in the rows
    // of the other kinds only fill the columns.
    void byteRange_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<ByteRange::Kind>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        using K = ByteRange::Kind;
        // A qint64 holds every number of 18 digits, its largest being 9223372036854775807 with 19,
        // so a limit on the digits keeps the reading free of overflow.
        const qint64 big = 999999999999999999;   // 18 digits, the most that is read
        QTest::newRow("from the start") << QByteArray("bytes=0-3") << qint64(10) << K::Part << qint64(0) << qint64(3);
        QTest::newRow("to the end") << QByteArray("bytes=7-") << qint64(10) << K::Part << qint64(7) << qint64(9);
        QTest::newRow("one byte") << QByteArray("bytes=4-4") << qint64(10) << K::Part << qint64(4) << qint64(4);
        // A number after a leading dash counts from the end: 10 - 2 = 8, so bytes 8 to 9.
        QTest::newRow("last bytes") << QByteArray("bytes=-2") << qint64(10) << K::Part << qint64(8) << qint64(9);
        // 10 - 20 would be negative, so the start is held at 0. All ten bytes are still a Part,
        // not Whole.
        QTest::newRow("more last bytes than the file") << QByteArray("bytes=-20") << qint64(10) << K::Part << qint64(0)
                                                        << qint64(9);
        QTest::newRow("end past the file is cut") << QByteArray("bytes=8-100") << qint64(10) << K::Part << qint64(8)
                                                  << qint64(9);
        QTest::newRow("longest end") << QByteArray("bytes=0-" + QByteArray::number(big)) << qint64(10) << K::Part
                                     << qint64(0) << qint64(9);
        QTest::newRow("unit in capitals") << QByteArray("BYTES=0-3") << qint64(10) << K::Part << qint64(0) << qint64(3);
        QTest::newRow("blanks around the numbers") << QByteArray(" bytes= 2 - 4 ") << qint64(10) << K::Part << qint64(2)
                                                   << qint64(4);
        // The last byte of a file of 10 is number 9, so a start at 10 is past the end. The header
        // is well formed, which makes it Unsatisfiable where an unreadable one is Whole.
        QTest::newRow("start at the end of the file") << QByteArray("bytes=10-") << qint64(10) << K::Unsatisfiable
                                                      << qint64(0) << qint64(0);
        QTest::newRow("longest start") << QByteArray("bytes=" + QByteArray::number(big) + "-") << qint64(10)
                                       << K::Unsatisfiable << qint64(0) << qint64(0);
        QTest::newRow("no last bytes") << QByteArray("bytes=-0") << qint64(10) << K::Unsatisfiable << qint64(0)
                                       << qint64(0);
        // A file of size 0 has no byte that first and last could name, so even a well-formed
        // request for its end is Unsatisfiable.
        QTest::newRow("last bytes of an empty file") << QByteArray("bytes=-5") << qint64(0) << K::Unsatisfiable
                                                     << qint64(0) << qint64(0);
        QTest::newRow("first byte of an empty file") << QByteArray("bytes=0-0") << qint64(0) << K::Unsatisfiable
                                                     << qint64(0) << qint64(0);
        // What cannot be read, or is not one range, gives the whole file.
        QTest::newRow("no header") << QByteArray() << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,4-5") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        // Both numbers lie within the file, yet the range runs backwards; that is treated as
        // unreadable, not as Unsatisfiable.
        QTest::newRow("end before start") << QByteArray("bytes=5-2") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("other unit") << QByteArray("items=0-3") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("blank before the equals sign") << QByteArray("bytes =0-3") << qint64(10) << K::Whole << qint64(0)
                                                      << qint64(0);
        QTest::newRow("no dash") << QByteArray("bytes=3") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("dash alone") << QByteArray("bytes=-") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("letters") << QByteArray("bytes=a-3") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        QTest::newRow("negative start") << QByteArray("bytes=--3") << qint64(10) << K::Whole << qint64(0) << qint64(0);
        // Nineteen digits are one more than is read, so this gives Whole, while the 18-digit start
        // above is read and found Unsatisfiable.
        QTest::newRow("number too long to hold") << QByteArray("bytes=1234567890123456789-") << qint64(10) << K::Whole
                                                 << qint64(0) << qint64(0);
    }
    void byteRange()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, size);
        QFETCH(ByteRange::Kind, kind);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const ByteRange range = parseByteRange(header, size);
        QCOMPARE(range.kind, kind);
        // For the other kinds nothing is promised here about first and last, so code that uses a
        // range must look at its kind before them.
        if (kind == ByteRange::Kind::Part) {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }

    void parseDate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint64>>("seconds");
        const std::optional<qint64> sunday = SUNDAY;
        QTest::newRow("RFC 1123") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << sunday;
        QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << sunday;
        // This form pads a one-digit day with a second space and names no zone; the time is still
        // taken as GMT.
        QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << sunday;
        // Ten days after the Sunday: 784111777 + 10 * 86400 = 784975777.
        QTest::newRow("asctime, two-digit day") << QByteArray("Wed Nov 16 08:49:37 1994")
                                                << std::optional<qint64>(784975777);
        QTest::newRow("zone UTC") << QByteArray("Sun, 06 Nov 1994 08:49:37 UTC") << sunday;
        QTest::newRow("month in small letters") << QByteArray("Sun, 06 nov 1994 08:49:37 GMT") << sunday;
        QTest::newRow("weekday that does not fit is not read") << QByteArray("Mon, 06 Nov 1994 08:49:37 GMT") << sunday;
        QTest::newRow("one-digit day") << QByteArray("Sun, 6 Nov 1994 08:49:37 GMT") << sunday;
        // What follows a semicolon after the zone is left aside, while the "x" after the zone in a
        // later row makes the date unreadable.
        QTest::newRow("old browser's length suffix") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT; length=1234") << sunday;
        QTest::newRow("blanks around") << QByteArray("  Sun, 06 Nov 1994 08:49:37 GMT  ") << sunday;
        QTest::newRow("several spaces between the parts") << QByteArray("Sun,  06  Nov 1994   08:49:37 GMT") << sunday;
        QTest::newRow("no space after the comma") << QByteArray("Sun,06 Nov 1994 08:49:37 GMT") << sunday;
        QTest::newRow("RFC 850 after 1999") << QByteArray("Saturday, 06-Nov-04 08:49:37 GMT")
                                            << std::optional<qint64>(1099730977);
        // The split of two-digit years lies between 69 and 70: this row's 70 is 1970 and the next
        // row's 69 is 2069. In the same way 94 is read as 1994 and 04 as 2004.
        QTest::newRow("RFC 850, year 70 is 1970") << QByteArray("Thursday, 01-Jan-70 00:00:00 GMT")
                                                  << std::optional<qint64>(0);
        QTest::newRow("RFC 850, year 69 is 2069") << QByteArray("Tuesday, 01-Jan-69 00:00:00 GMT")
                                                  << std::optional<qint64>(3124224000);
        // 2000 is a leap year since 400 divides it, so the century has to be settled before the
        // day is checked. 1900, refused below, is not one.
        QTest::newRow("RFC 850, 29 February of 2000") << QByteArray("Tuesday, 29-Feb-00 00:00:00 GMT")
                                                      << std::optional<qint64>(951782400);
        QTest::newRow("RFC 850 with four-digit year") << QByteArray("Sunday, 06-Nov-1994 08:49:37 GMT") << sunday;
        // Second 60 is accepted and runs on into the next minute: the result is midnight at the
        // start of 1 January 2017. Second 61 is refused below.
        QTest::newRow("leap second") << QByteArray("Sat, 31 Dec 2016 23:59:60 GMT") << std::optional<qint64>(1483228800);
        QTest::newRow("before 1970") << QByteArray("Wed, 31 Dec 1969 23:59:59 GMT") << std::optional<qint64>(-1);
        QTest::newRow("largest four-digit year") << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT")
                                                 << std::optional<qint64>(253402300799);

        QTest::newRow("empty") << QByteArray() << NONE;
        QTest::newRow("a word") << QByteArray("yesterday") << NONE;
        QTest::newRow("31 February") << QByteArray("Sat, 31 Feb 2024 12:00:00 GMT") << NONE;
        QTest::newRow("29 February of 1900") << QByteArray("Thu, 29 Feb 1900 00:00:00 GMT") << NONE;
        QTest::newRow("day 0") << QByteArray("Sun, 00 Nov 1994 08:49:37 GMT") << NONE;
        QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << NONE;
        QTest::newRow("minute 60") << QByteArray("Sun, 06 Nov 1994 08:60:00 GMT") << NONE;
        QTest::newRow("second 61") << QByteArray("Sun, 06 Nov 1994 08:49:61 GMT") << NONE;
        // A day may have one digit, as a row above shows, but an hour needs two.
        QTest::newRow("one-digit hour") << QByteArray("Sun, 06 Nov 1994 8:49:37 GMT") << NONE;
        QTest::newRow("other zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 PST") << NONE;
        QTest::newRow("no zone") << QByteArray("Sun, 06 Nov 1994 08:49:37") << NONE;
        QTest::newRow("RFC 850 without zone") << QByteArray("Sunday, 06-Nov-94 08:49:37") << NONE;
        // A two-digit year is accepted in the RFC 850 form, with its dashes; here and in the
        // asctime form the year needs four digits.
        QTest::newRow("RFC 1123 with two-digit year") << QByteArray("Sun, 06 Nov 94 08:49:37 GMT") << NONE;
        QTest::newRow("asctime with two-digit year") << QByteArray("Sun Nov  6 08:49:37 94") << NONE;
        // "-994" is four characters long and a general number reader would take it, so the year
        // has to be checked for digits.
        QTest::newRow("year with a sign") << QByteArray("Sun, 06 Nov -994 08:49:37 GMT") << NONE;
        QTest::newRow("RFC 850 year with a sign") << QByteArray("Sunday, 06-Nov--94 08:49:37 GMT") << NONE;
        // Qt's calendar has no year 0; a date that old is before every file all the same.
        QTest::newRow("year 0") << QByteArray("Sat, 01 Jan 0000 00:00:00 GMT") << NONE;
        QTest::newRow("unknown month") << QByteArray("Sun, 06 Xyz 1994 08:49:37 GMT") << NONE;
        QTest::newRow("no weekday") << QByteArray("06 Nov 1994 08:49:37 GMT") << NONE;
        QTest::newRow("weekday without its comma") << QByteArray("Sun 06 Nov 1994 08:49:37 GMT") << NONE;
        QTest::newRow("something after the zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT x") << NONE;
        QTest::newRow("tab between the parts") << QByteArray("Sun, 06\tNov 1994 08:49:37 GMT") << NONE;
    }
    void parseDate()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<qint64>, seconds);
        QCOMPARE(parseHttpDate(text), seconds);
    }

    void formatDate_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the epoch") << qint64(0) << QByteArray("Thu, 01 Jan 1970 00:00:00 GMT");
        QTest::newRow("a Sunday") << SUNDAY << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT");
        QTest::newRow("before the epoch") << qint64(-1) << QByteArray("Wed, 31 Dec 1969 23:59:59 GMT");
        QTest::newRow("29 February") << qint64(951782400) << QByteArray("Tue, 29 Feb 2000 00:00:00 GMT");
        QTest::newRow("largest four-digit year") << qint64(253402300799) << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT");
    }
    void formatDate()
    {
        QFETCH(qint64, seconds);
        QFETCH(QByteArray, text);
        QCOMPARE(formatHttpDate(seconds), text);
        // Reads the text back, which holds both helpers to the same second. Every row must
        // therefore be a date that parseHttpDate accepts.
        QCOMPARE(parseHttpDate(text), std::optional<qint64>(seconds));
    }

    // Dates on the wire are English and in UTC, whatever the presenter's desktop uses; a
    // German locale and a zone whose clocks skip 02:00-03:00 that night change nothing.
    void datesIgnoreLocaleAndZone()
    {
        const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        // The zone is one hour ahead of UTC and goes over to summer time at 02:00 on the last
        // Sunday of March, which in 2024 is the 31st. The rule is spelled out in full, so the test
        // does not depend on the machine's zone files.
        const ScopedZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
        // 02:30 does not exist in local time on that day, so a conversion by way of local time
        // could move it. In UTC it is midnight, 1711843200, plus 2.5 * 3600 = 9000 seconds.
        QCOMPARE(formatHttpDate(1711852200), QByteArray("Sun, 31 Mar 2024 02:30:00 GMT"));
        QCOMPARE(parseHttpDate("Sun, 31 Mar 2024 02:30:00 GMT"), std::optional<qint64>(1711852200));
        QCOMPARE(parseHttpDate("Sun Mar 31 02:30:00 2024"), std::optional<qint64>(1711852200));
    }

    // relative is the path below the folder: dot segments resolved, empty ones dropped, no slash
    // at either end. decoded is the target's path with its escapes replaced, and it still shows
    // slashes and dots as they were sent.
    void requestPath_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<RequestPath::Status>("status");
        QTest::addColumn<QByteArray>("relative");
        QTest::addColumn<QByteArray>("decoded");
        using S = RequestPath::Status;
        QTest::newRow("the folder") << QByteArray("/") << S::Ok << QByteArray() << QByteArray("/");
        QTest::newRow("a file") << QByteArray("/slide.jpg") << S::Ok << QByteArray("slide.jpg") << QByteArray("/slide.jpg");
        QTest::newRow("a file in folders") << QByteArray("/a/b/c.htm") << S::Ok << QByteArray("a/b/c.htm")
                                           << QByteArray("/a/b/c.htm");
        QTest::newRow("a folder with its slash") << QByteArray("/sub/") << S::Ok << QByteArray("sub") << QByteArray("/sub/");
        QTest::newRow("empty segments") << QByteArray("//a///b") << S::Ok << QByteArray("a/b") << QByteArray("//a///b");
        QTest::newRow("dot segments") << QByteArray("/./a/./b/.") << S::Ok << QByteArray("a/b") << QByteArray("/./a/./b/.");
        // Each ".." takes back one segment: a, a/b, a, nothing, then c.
        QTest::newRow("dot-dot inside") << QByteArray("/a/b/../../c") << S::Ok << QByteArray("c")
                                        << QByteArray("/a/b/../../c");
        QTest::newRow("dot-dot back to the folder") << QByteArray("/a/..") << S::Ok << QByteArray() << QByteArray("/a/..");
        QTest::newRow("three dots are a name") << QByteArray("/...") << S::Ok << QByteArray("...") << QByteArray("/...");
        QTest::newRow("backslash is a plain character") << QByteArray("/..\\x") << S::Ok << QByteArray("..\\x")
                                                        << QByteArray("/..\\x");
        QTest::newRow("escaped space") << QByteArray("/a%20b.htm") << S::Ok << QByteArray("a b.htm")
                                       << QByteArray("/a b.htm");
        QTest::newRow("escaped letters, either case") << QByteArray("/%41%6a%6A") << S::Ok << QByteArray("Ajj")
                                                      << QByteArray("/Ajj");
        // Escapes are replaced before the path is cut into segments, so %2f separates like a plain
        // slash. That is also how the ".." behind an escaped slash is found further down.
        QTest::newRow("escaped slash separates") << QByteArray("/a%2fb") << S::Ok << QByteArray("a/b")
                                                 << QByteArray("/a/b");
        QTest::newRow("UTF-8 bytes") << QByteArray("/%C3%A4.jpg") << S::Ok << QByteArray("\xC3\xA4.jpg")
                                     << QByteArray("/\xC3\xA4.jpg");
        // The query has to be cut off before segments are resolved; otherwise its two ".." would
        // count as steps and give Outside.
        QTest::newRow("query dropped") << QByteArray("/x?y=/../../z") << S::Ok << QByteArray("x") << QByteArray("/x");
        QTest::newRow("fragment dropped") << QByteArray("/x#top") << S::Ok << QByteArray("x") << QByteArray("/x");
        QTest::newRow("absolute form") << QByteArray("http://127.0.0.1:8080/a/b?q=1") << S::Ok << QByteArray("a/b")
                                       << QByteArray("/a/b");
        QTest::newRow("absolute form without a path") << QByteArray("http://127.0.0.1") << S::Ok << QByteArray()
                                                      << QByteArray("/");
        QTest::newRow("dot-dot above the folder") << QByteArray("/..") << S::Outside << QByteArray() << QByteArray();
        // One step down and two up end above the folder. "/a/.." goes up as often as down, ends in
        // the folder itself and is Ok.
        QTest::newRow("dot-dot above from a folder") << QByteArray("/a/../..") << S::Outside << QByteArray()
                                                     << QByteArray();
        QTest::newRow("escaped dot-dot") << QByteArray("/%2e%2E/x") << S::Outside << QByteArray() << QByteArray();
        QTest::newRow("dot-dot behind an escaped slash") << QByteArray("/a%2f..%2f..%2fx") << S::Outside << QByteArray()
                                                         << QByteArray();
        QTest::newRow("broken escape") << QByteArray("/%zz") << S::BadRequest << QByteArray() << QByteArray();
        QTest::newRow("escape cut short") << QByteArray("/x%4") << S::BadRequest << QByteArray() << QByteArray();
        QTest::newRow("escape at the end") << QByteArray("/x%") << S::BadRequest << QByteArray() << QByteArray();
        // A NUL byte would end the name early wherever it is passed on as a C string, so the whole
        // request is refused.
        QTest::newRow("escaped NUL") << QByteArray("/a%00b") << S::BadRequest << QByteArray() << QByteArray();
        QTest::newRow("neither a path nor a URL") << QByteArray("a/b") << S::BadRequest << QByteArray() << QByteArray();
        // The asterisk form belongs to OPTIONS, which is refused before a path is looked at.
        QTest::newRow("asterisk is a name") << QByteArray("*") << S::Ok << QByteArray("*") << QByteArray("*");
    }
    void requestPath()
    {
        QFETCH(QByteArray, target);
        QFETCH(RequestPath::Status, status);
        QFETCH(QByteArray, relative);
        QFETCH(QByteArray, decoded);
        const RequestPath path = decodeRequestPath(target);
        QCOMPARE(path.status, status);
        // For the other states relative and decoded are left unchecked, so callers must not rely
        // on them unless the status is Ok.
        if (status == RequestPath::Status::Ok) {
            QCOMPARE(path.relative, relative);
            QCOMPARE(path.decoded, decoded);
        }
    }

    void contentType_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("htm") << QByteArray("default.htm") << QByteArray("text/html");
        QTest::newRow("html in capitals") << QByteArray("sub/INDEX.HTML") << QByteArray("text/html");
        QTest::newRow("jpg") << QByteArray("slide.jpg") << QByteArray("image/jpeg");
        QTest::newRow("jpeg in mixed letters") << QByteArray("Photo.JpEg") << QByteArray("image/jpeg");
        QTest::newRow("from the MIME database") << QByteArray("notes.txt") << QByteArray("text/plain");
        QTest::newRow("from the MIME database, in capitals") << QByteArray("PICTURE.PNG") << QByteArray("image/png");
        QTest::newRow("only the last extension counts") << QByteArray("slide.jpg.txt") << QByteArray("text/plain");
        QTest::newRow("unknown extension") << QByteArray("data.qqzz") << QByteArray("application/binary");
        QTest::newRow("no extension") << QByteArray("README") << QByteArray("application/binary");
        QTest::newRow("empty extension") << QByteArray("name.") << QByteArray("application/binary");
        // The extension is looked for after the last slash alone, or this file would pass for a
        // picture.
        QTest::newRow("dot only in a folder's name") << QByteArray("a.jpg/file") << QByteArray("application/binary");
        QTest::newRow("name that is all extension") << QByteArray(".htm") << QByteArray("text/html");
    }
    void contentType()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, type);
        QCOMPARE(contentTypeFor(name), type);
        // Asked again, from what the first answer left behind.
        QCOMPARE(contentTypeFor(name), type);
    }
};

QTEST_GUILESS_MAIN(TestHttpHelpers)
#include "tst_http_helpers.moc"
