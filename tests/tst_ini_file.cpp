/*
 * Pins down how settings are read from and written to an INI file, byte for byte. Table rows
 * supply file content, settingsWith puts it at a path of its own, and a TIniFile on that path is
 * then read or written. Reading tests compare the values returned, while writing tests mostly
 * compare the whole file afterwards, so changes to unrelated lines show up too. Failure cases
 * check that an unusable path still reads as the default but raises WriteError on writing. The
 * tests share one temporary folder and a case counter that keeps their paths apart.
 */
#include "os/errors.h"
#include "toolkit/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantelo;

namespace {

// Holds the arguments of one WriteString call, so that a table row can list several writes to be
// replayed in order.
struct Write {
    QString section;
    QString key;
    QString value;
};
using Writes = QList<Write>;

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // The marker makes a missing or locked file fail a comparison visibly, where an empty result
    // could pass for an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Old content is dropped first, and a short write counts as failure. The file closes on
    // return, so the bytes are flushed before other code opens the path.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Byte strings with NUL bytes inside, taken whole.
template <size_t N>
QByteArray raw(const char (&text)[N])
{
    // N includes the NUL that ends the literal, hence N - 1. Passing the literal straight to
    // QByteArray would stop at the first NUL byte inside it.
    return QByteArray(text, qsizetype(N - 1));
}

// A file that is never created; the tables use it for "no settings file".
const QByteArray NO_FILE = QByteArray();

} // namespace

// Lets a test data column hold a Writes value. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Writes)

class TestIniFile final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up on each freshPath call, so the first path lies in case1. A test has to keep the
    // path it was given, because asking again yields a different one.
    int m_case = 0;

    // A fresh path per use, so rows cannot see each other's files.
    QString freshPath()
    {
        return m_dir.filePath(QStringLiteral("case%1/vantelo.ini").arg(++m_case));
    }
    QString settingsWith(const QByteArray &content)
    {
        const QString path = freshPath();
        // The folder is made even when no file is wanted, so a row without a settings file still
        // has a place to write one.
        QDir().mkpath(QFileInfo(path).path());
        // A null array means no file, while QByteArray("") is empty but not null and creates a
        // file of zero length. Testing isEmpty() here would merge the two cases.
        if (!content.isNull())
            writeBytes(path, content);
        return path;
    }

private slots:
    // Qt Test runs this before the other tests and skips them if it fails, as their paths all lie
    // in this folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Has to match the literal in readString, which passes it as the default and also takes it
        // to mean that the key does not exist.
        const QString def = QStringLiteral("<default>");
        QTest::newRow("no file") << NO_FILE << "Port" << def;
        QTest::newRow("empty file") << QByteArray("") << "Port" << def;
        QTest::newRow("no such section") << QByteArray("[Other]\r\nPort=81\r\n") << "Port" << def;
        QTest::newRow("no such key") << QByteArray("[Settings]\r\nRefresh=5\r\n") << "Port" << def;
        QTest::newRow("plain value") << QByteArray("[Settings]\r\nPort=8080\r\n") << "Port" << "8080";
        QTest::newRow("LF line ends") << QByteArray("[Settings]\nRefresh=5\nPort=81\n") << "Port" << "81";
        QTest::newRow("unterminated last line") << QByteArray("[Settings]\r\nPort=81") << "Port" << "81";
        QTest::newRow("blanks around value") << QByteArray("[Settings]\r\nDir= \t/talks/ \t\r\n") << "Dir"
                                             << "/talks/";
        QTest::newRow("blanks around key and equals")
            << QByteArray("[Settings]\r\n  Port \t= 81\r\n") << "Port" << "81";
        // A key with no text after the equals sign still exists, so the caller gets an empty
        // string and the default is not used.
        QTest::newRow("nothing after equals is empty, not default")
            << QByteArray("[Settings]\r\nPort=\r\n") << "Port" << "";
        QTest::newRow("only blanks after equals") << QByteArray("[Settings]\r\nPort=  \r\n") << "Port" << "";
        QTest::newRow("lower-case header and key")
            << QByteArray("[settings]\r\nrefresh=8\r\n") << "Refresh" << "8";
        QTest::newRow("upper-case header") << QByteArray("[SETTINGS]\r\nREFRESH=8\r\n") << "Refresh" << "8";
        QTest::newRow("blanks inside brackets") << QByteArray("[ Settings ]\r\nPort=81\r\n") << "Port" << "81";
        QTest::newRow("equals inside value") << QByteArray("[Settings]\r\nDNShost=a=b\r\n") << "DNShost" << "a=b";
        QTest::newRow("quotes kept") << QByteArray("[Settings]\r\nDir=\"/x\"\r\n") << "Dir" << "\"/x\"";
        // Keys match without regard to case, so port=82 is a duplicate of Port and loses to the
        // earlier line.
        QTest::newRow("first duplicate key counts")
            << QByteArray("[Settings]\r\nPort=81\r\nport=82\r\n") << "Port" << "81";
        // The search stays within the first matching section. Port does appear in the second one,
        // yet the default is returned.
        QTest::newRow("first duplicate section counts")
            << QByteArray("[Settings]\r\nRefresh=5\r\n[Settings]\r\nPort=82\r\n") << "Port" << def;
        QTest::newRow("key of a later section ignored")
            << QByteArray("[Settings]\r\nRefresh=5\r\n[Other]\r\nPort=82\r\n") << "Port" << def;
        QTest::newRow("key before any section ignored")
            << QByteArray("Port=82\r\n[Settings]\r\n") << "Port" << def;
        QTest::newRow("commented key ignored")
            << QByteArray("[Settings]\r\n;Port=82\r\n# Port=83\r\nPort=84\r\n") << "Port" << "84";
        // A line that opens a bracket without closing it does not end the section, so the Port
        // after it still belongs to Settings.
        QTest::newRow("lines without equals ignored")
            << QByteArray("[Settings]\r\njunk line\r\n[broken\r\nPort=81\r\n") << "Port" << "81";
        // The three mark bytes must be skipped, or the first line would not begin with a bracket
        // and the section would be missed.
        QTest::newRow("byte order mark before header")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nPort=81\r\n") << "Port" << "81";
        QTest::newRow("UTF-8 value") << QByteArray("[Settings]\r\nDir=/home/J\xC3\xBCrgen/\r\n") << "Dir"
                                     << QString::fromUtf8("/home/J\xC3\xBCrgen/");
        // The mark is dropped at the start of the file, not inside a value, where U+FEFF stays
        // part of the text.
        QTest::newRow("byte order mark that begins a value kept")
            << QByteArray("[Settings]\r\nDir=\xEF\xBB\xBF/x/\r\n") << "Dir" << QStringLiteral(u"\uFEFF/x/");
        // The byte FC cannot occur in UTF-8, so the value is taken as Latin-1, where FC is the
        // same letter that UTF-8 writes as C3 BC.
        QTest::newRow("invalid UTF-8 read as Latin-1")
            << QByteArray("[Settings]\r\nDir=/home/J\xFCrgen/\r\n") << "Dir" << QString::fromUtf8("/home/J\xC3\xBCrgen/");
        QTest::newRow("binary garbage and NUL bytes around the section")
            << raw("\x00\xFF\xFE[\x01]\x00\n\x80\x81=\x82\r\n[Settings]\r\nPort=81\r\n\x00\x00") << "Port"
            << "81";
        QTest::newRow("garbage only") << raw("\x00\x01\x02\xFF\n\r\r\n=\n[\n]") << "Port" << def;
        // Values are limited to 2047 characters; this row sits exactly on the limit and must come
        // back whole.
        QTest::newRow("value of 2047 characters kept")
            << "[Settings]\r\nDir=" + QByteArray(2047, 'a') + "\r\n" << "Dir" << QString(2047, u'a');
        QTest::newRow("value of 3000 characters cut to 2047")
            << "[Settings]\r\nDir=" + QByteArray(3000, 'b') + "\r\n" << "Dir" << QString(2047, u'b');
        // The last character takes two UTF-16 units, making 2046 + 2 = 2048. Cutting at 2047 would
        // leave half a surrogate pair, so the whole character goes and 2046 remain.
        QTest::newRow("cut does not split a character outside the BMP")
            << "[Settings]\r\nDir=" + QByteArray(2046, 'c') + "\xF0\x9F\x98\x80" + "\r\n" << "Dir"
            << QString(2046, u'c');
        // Trimming first leaves 2048 characters, and the cut drops the e. Cutting first would
        // spend three places on blanks and leave only 2044 letters.
        QTest::newRow("blanks trimmed before the cut")
            << "[Settings]\r\nDir=   " + QByteArray(2047, 'd') + "e\r\n" << "Dir" << QString(2047, u'd');
    }
    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const TIniFile ini(settingsWith(content));
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), key, QStringLiteral("<default>")), expected);
        // A key exists exactly where reading finds it, an empty value included.
        QCOMPARE(ini.ValueExists(QStringLiteral("Settings"), key), expected != QLatin1String("<default>"));
    }

    void readInteger_data()
    {
        // Holds the one line placed under the Settings header. An empty array leaves a blank line
        // there, which makes the key absent.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        // Default 30 throughout, as for the capture quality.
        QTest::newRow("absent") << QByteArray() << 30;
        QTest::newRow("decimal") << QByteArray("Quality=40") << 40;
        QTest::newRow("0x hex") << QByteArray("Quality=0x1E") << 30;
        QTest::newRow("0X hex") << QByteArray("Quality=0X1e") << 30;
        QTest::newRow("dollar hex") << QByteArray("Quality=$1E") << 30;
        QTest::newRow("0x alone is no number") << QByteArray("Quality=0x") << 30;
        QTest::newRow("0x with blanks around") << QByteArray("Quality= 0x10 ") << 16;
        QTest::newRow("blank before") << QByteArray("Quality= 40") << 40;
        QTest::newRow("tab before") << QByteArray("Quality=\t41") << 41;
        // One stray character spoils the whole number: the result is the default 30, not the
        // leading 40.
        QTest::newRow("percent sign") << QByteArray("Quality=40%") << 30;
        QTest::newRow("empty value") << QByteArray("Quality=") << 30;
        QTest::newRow("negative") << QByteArray("Quality=-7") << -7;
        // Hex may fill all 32 bits and is then read as signed, so 0xFFFFFFFF becomes -1. The
        // decimal 2147483648 in the next row is one above the largest int and gives the default
        // instead.
        QTest::newRow("hex pattern of minus one") << QByteArray("Quality=0xFFFFFFFF") << -1;
        QTest::newRow("above the 32-bit range") << QByteArray("Quality=2147483648") << 30;
        QTest::newRow("fraction") << QByteArray("Quality=2.5") << 30;
        QTest::newRow("lower-case key") << QByteArray("quality=55") << 55;
    }
    void readInteger()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        const TIniFile ini(settingsWith("[Settings]\r\n" + line + "\r\n"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Quality"), 30), expected);
    }

    void readBool_data()
    {
        // Flags are read as integers: a non-zero number is true, zero is false, and text that is
        // no integer leaves the default in force.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("SendScreen=1") << false << true;
        QTest::newRow("2") << QByteArray("SendScreen=2") << false << true;
        QTest::newRow("-1") << QByteArray("SendScreen=-1") << false << true;
        QTest::newRow("0") << QByteArray("SendScreen=0") << true << false;
        QTest::newRow("yes is no integer") << QByteArray("SendScreen=yes") << false << false;
        QTest::newRow("true is no integer") << QByteArray("SendScreen=true") << false << false;
        // Paired with the earlier row for the same text: yes gives false or true according to the
        // default, so it is not simply read as false.
        QTest::newRow("yes keeps a true default") << QByteArray("SendScreen=yes") << true << true;
        QTest::newRow("absent, default false") << QByteArray() << false << false;
        QTest::newRow("absent, default true") << QByteArray() << true << true;
        QTest::newRow("hex one") << QByteArray("SendScreen=$1") << false << true;
    }
    void readBool()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        const TIniFile ini(settingsWith("[Settings]\r\n" + line + "\r\n"));
        QCOMPARE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("SendScreen"), def), expected);
    }

    void writeString_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<QByteArray>("after");

        const QString s = QStringLiteral("Settings");
        // The two batches are joined in either order below. New keys are appended as they are
        // written, so the order of the lines in a new file depends on which batch came first.
        const Writes dialogClose{{s, "Refresh", "3"}, {s, "Port", "80"}, {s, "SendScreen", "0"}};
        const Writes shutDown{{s, "Top", "10"}, {s, "Left", "20"}, {s, "Height", "300"},
                              {s, "Width", "400"}, {s, "Dir", "/talks/"}};

        QTest::newRow("new file") << NO_FILE << Writes{{s, "Port", "80"}} << QByteArray("[Settings]\r\nPort=80\r\n");
        QTest::newRow("empty file") << QByteArray("") << Writes{{s, "Port", "80"}}
                                    << QByteArray("[Settings]\r\nPort=80\r\n");
        QTest::newRow("dialog closed, then shut-down")
            << NO_FILE << dialogClose + shutDown
            << QByteArray("[Settings]\r\nRefresh=3\r\nPort=80\r\nSendScreen=0\r\nTop=10\r\nLeft=20\r\n"
                          "Height=300\r\nWidth=400\r\nDir=/talks/\r\n");
        QTest::newRow("shut-down, then dialog closed")
            << NO_FILE << shutDown + dialogClose
            << QByteArray("[Settings]\r\nTop=10\r\nLeft=20\r\nHeight=300\r\nWidth=400\r\nDir=/talks/\r\n"
                          "Refresh=3\r\nPort=80\r\nSendScreen=0\r\n");
        // Left already exists and changes where it stands, while Refresh, Port and SendScreen are
        // new and follow Dir, the last key.
        QTest::newRow("second run replaces in place")
            << QByteArray("[Settings]\r\nTop=10\r\nLeft=20\r\nHeight=300\r\nWidth=400\r\nDir=/talks/\r\n")
            << dialogClose + Writes{{s, "Left", "25"}}
            << QByteArray("[Settings]\r\nTop=10\r\nLeft=25\r\nHeight=300\r\nWidth=400\r\nDir=/talks/\r\n"
                          "Refresh=3\r\nPort=80\r\nSendScreen=0\r\n");
        // The line is rebuilt from the key as spelt in the file, an equals sign and the new value,
        // so the blanks around them disappear. The header and the refresh line stay as they were.
        QTest::newRow("replaced line keeps the file's spelling of the key")
            << QByteArray("[settings]\r\n  port = 80 \r\nrefresh=3\r\n") << Writes{{s, "Port", "8080"}}
            << QByteArray("[settings]\r\nport=8080\r\nrefresh=3\r\n");
        QTest::newRow("same value rewritten")
            << QByteArray("[Settings]\r\nPort=80\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nPort=80\r\n");
        // The new line goes after the last key of the section, not at the section's end. Otherwise
        // it would land below the comment that introduces the next section.
        QTest::newRow("new key after the last key, before the next section's lead-in")
            << QByteArray("[Settings]\r\nTop=1\r\n\r\n; network\r\n[Other]\r\nA=1\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nTop=1\r\nPort=80\r\n\r\n; network\r\n[Other]\r\nA=1\r\n");
        QTest::newRow("new key after a comment between keys")
            << QByteArray("[Settings]\r\nTop=1\r\n; left edge\r\nLeft=2\r\n\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nTop=1\r\n; left edge\r\nLeft=2\r\nPort=80\r\n\r\n");
        // With no key to follow, the new line goes directly under the header.
        QTest::newRow("new key in an empty section")
            << QByteArray("[Settings]\r\n[Other]\r\nA=1\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nPort=80\r\n[Other]\r\nA=1\r\n");
        // A missing section is added at the end of the file with a blank line before it. When the
        // file already ends in a blank line, as in the next row, no second one is added.
        QTest::newRow("new section after other sections")
            << QByteArray("; mine\r\n[Other]\r\nA=1\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("; mine\r\n[Other]\r\nA=1\r\n\r\n[Settings]\r\nPort=80\r\n");
        QTest::newRow("new section after a trailing blank line")
            << QByteArray("[Other]\r\nA=1\r\n\r\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Other]\r\nA=1\r\n\r\n[Settings]\r\nPort=80\r\n");
        QTest::newRow("LF file stays LF")
            << QByteArray("[Other]\nA=1\n[Settings]\nTop=1\n") << Writes{{s, "Top", "2"}, {s, "Port", "80"}}
            << QByteArray("[Other]\nA=1\n[Settings]\nTop=2\nPort=80\n");
        QTest::newRow("LF file gets an LF section")
            << QByteArray("[Other]\nA=1\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Other]\nA=1\n\n[Settings]\nPort=80\n");
        // The first line ends in LF, so the added line does too, even though Top ends in CRLF.
        // Existing line ends are not evened out.
        QTest::newRow("mixed line ends kept, added lines follow the first")
            << QByteArray("[Settings]\nTop=1\r\nLeft=2\n") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\nTop=1\r\nLeft=2\nPort=80\n");
        // A replaced line keeps the ending it had, including none at all.
        QTest::newRow("unterminated last line replaced stays unterminated")
            << QByteArray("[Settings]\r\nPort=80") << Writes{{s, "Port", "81"}}
            << QByteArray("[Settings]\r\nPort=81");
        // The open line must be ended before anything is appended, or the result would read
        // Top=1Port=80.
        QTest::newRow("unterminated last line ended before a new key")
            << QByteArray("[Settings]\r\nTop=1") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nTop=1\r\nPort=80\r\n");
        QTest::newRow("unterminated header ended before a new key")
            << QByteArray("[Settings]") << Writes{{s, "Port", "80"}} << QByteArray("[Settings]\r\nPort=80\r\n");
        // Two line ends are needed here: one closes A=1 and the other makes the blank line before
        // the new header. Both are LF, following the first line of the file.
        QTest::newRow("unterminated last line ended before a new section")
            << QByteArray("[Other]\nA=1") << Writes{{s, "Port", "80"}}
            << QByteArray("[Other]\nA=1\n\n[Settings]\nPort=80\n");
        // The CR already there is completed with a single LF. Adding a full CRLF would leave two
        // CRs in a row.
        QTest::newRow("last line ending in a lone CR ended before a new key")
            << QByteArray("[Settings]\r\nDir=/a/\r") << Writes{{s, "Port", "80"}}
            << QByteArray("[Settings]\r\nDir=/a/\r\nPort=80\r\n");
        QTest::newRow("lone CR after the last section ended before a new section")
            << QByteArray("[Other]\r\nA=1\r") << Writes{{s, "Port", "80"}}
            << QByteArray("[Other]\r\nA=1\r\n\r\n[Settings]\r\nPort=80\r\n");
        // The file holds no LF to copy a style from, so the added line gets CRLF, as in a new
        // file.
        QTest::newRow("lone CR is no line end for added lines")
            << QByteArray("[Settings]\r") << Writes{{s, "Port", "80"}} << QByteArray("[Settings]\r\nPort=80\r\n");
        // Reading also takes the first of duplicate keys, so changing the second one would leave
        // the old value in effect.
        QTest::newRow("first of duplicate keys replaced, second kept")
            << QByteArray("[Settings]\r\nPort=80\r\nPORT=81\r\n") << Writes{{s, "Port", "82"}}
            << QByteArray("[Settings]\r\nPort=82\r\nPORT=81\r\n");
        // Port goes into the first Settings section although the second already has one, because
        // reading does not look beyond the first.
        QTest::newRow("first of duplicate sections written")
            << QByteArray("[Settings]\r\nTop=1\r\n[Settings]\r\nPort=80\r\n") << Writes{{s, "Port", "82"}}
            << QByteArray("[Settings]\r\nTop=1\r\nPort=82\r\n[Settings]\r\nPort=80\r\n");
        // The FC byte is not valid UTF-8, so decoding the whole file and encoding it again would
        // alter the comment. Only the Port line may change, and Refresh is added after it; the
        // mark, the blanks around Extra and the junk line must survive.
        QTest::newRow("foreign lines kept byte for byte")
            << QByteArray("\xEF\xBB\xBF; \xFC comment\r\n[Settings]\r\n  Extra = \t x \r\njunk\x01\r\nPort=80\r\n"
                          "\r\n[Other]\r\nPort=1\r\n")
            << Writes{{s, "Port", "81"}, {s, "Refresh", "5"}}
            << QByteArray("\xEF\xBB\xBF; \xFC comment\r\n[Settings]\r\n  Extra = \t x \r\njunk\x01\r\nPort=81\r\n"
                          "Refresh=5\r\n\r\n[Other]\r\nPort=1\r\n");
        QTest::newRow("NUL bytes elsewhere kept")
            << raw("[Settings]\r\nX=\x00\x01\r\n") << Writes{{s, "Port", "80"}}
            << raw("[Settings]\r\nX=\x00\x01\r\nPort=80\r\n");
        QTest::newRow("non-ASCII value written as UTF-8")
            << NO_FILE << Writes{{s, "Dir", QString::fromUtf8("/home/J\xC3\xBCrgen/")}}
            << QByteArray("[Settings]\r\nDir=/home/J\xC3\xBCrgen/\r\n");
        // Each CR and each LF turns into one blank, so the CRLF leaves two and the later LF one.
        // Written as they are, they would make Top=0 a setting of its own.
        QTest::newRow("line breaks in a value cannot add lines")
            << QByteArray("[Settings]\r\nDir=/a/\r\n") << Writes{{s, "Dir", "/x\r\nTop=0\n/"}}
            << QByteArray("[Settings]\r\nDir=/x  Top=0 /\r\n");
        QTest::newRow("empty value") << NO_FILE << Writes{{s, "Refresh", ""}}
                                     << QByteArray("[Settings]\r\nRefresh=\r\n");
    }
    void writeString()
    {
        QFETCH(QByteArray, before);
        QFETCH(Writes, writes);
        QFETCH(QByteArray, after);
        const QString path = settingsWith(before);
        // A new object serves each write, so a later write has to find the earlier ones in the
        // file and not in memory.
        for (const Write &w : writes)
            TIniFile(path).WriteString(w.section, w.key, w.value);
        QCOMPARE(readBytes(path), after);
        // No temporary file may be left beside it.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vantelo.ini")});
    }

    void writtenValuesReadBack()
    {
        const QString path = settingsWith(NO_FILE);
        TIniFile ini(path);
        const QString s = QStringLiteral("Settings");
        // Written as a subtraction because 2147483648 does not fit an int, so the smallest int
        // cannot be given as a plain negative literal.
        ini.WriteInteger(s, QStringLiteral("Top"), -2147483647 - 1);
        ini.WriteInteger(s, QStringLiteral("Left"), 0);
        ini.WriteBool(s, QStringLiteral("SendScreen"), true);
        ini.WriteBool(s, QStringLiteral("Other"), false);
        QCOMPARE(readBytes(path),
                 QByteArray("[Settings]\r\nTop=-2147483648\r\nLeft=0\r\nSendScreen=1\r\nOther=0\r\n"));
        // The defaults here and below differ from the stored values, so falling back to a default
        // would be noticed.
        QCOMPARE(ini.ReadInteger(s, QStringLiteral("Top"), 5), -2147483647 - 1);
        QCOMPARE(ini.ReadBool(s, QStringLiteral("SendScreen"), false), true);
        QCOMPARE(ini.ReadBool(s, QStringLiteral("Other"), true), false);
    }

    void handEditSeenByNextUse()
    {
        const QString path = settingsWith(NO_FILE);
        // This object is made before the file exists and is kept while others change it. It must
        // return 80 and then 81, so content remembered from an earlier moment would fail the test.
        const TIniFile ini(path);
        TIniFile(path).WriteString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("80"));
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Port"), QString()), QStringLiteral("80"));
        QVERIFY(writeBytes(path, "[Settings]\r\nPort=81\r\nDir=/hand/\r\n"));
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Port"), QString()), QStringLiteral("81"));
        // The write has to start from the file as edited by hand: Port changes, and the Dir line
        // added by the edit remains.
        TIniFile(path).WriteString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("82"));
        QCOMPARE(readBytes(path), QByteArray("[Settings]\r\nPort=82\r\nDir=/hand/\r\n"));
    }

    void writeFailure_data()
    {
        // The text picks a branch in writeFailure; huge has no test of its own there and is
        // handled by the final else.
        QTest::addColumn<QString>("setup");
        QTest::newRow("parent is a plain file") << "parent file";
        QTest::newRow("settings path is a folder") << "folder";
        QTest::newRow("settings path is a pipe") << "pipe";
        QTest::newRow("settings file too large to load whole") << "huge";
    }
    void writeFailure()
    {
        QFETCH(QString, setup);
        QString path = settingsWith(NO_FILE);
        QByteArray kept;
        if (setup == "parent file") {
            const QString parent = QFileInfo(path).path() + "/plain";
            QVERIFY(writeBytes(parent, "x"));
            // The path now runs through a plain file, so its parent folder can neither exist nor
            // be created.
            path = parent + "/vantelo.ini";
        } else if (setup == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (setup == "pipe") {
            // Opening a pipe for reading normally waits until some process opens it for writing.
            // Nobody does so here, so a plain blocking open would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(writeBytes(path, "[Settings]\r\nPort=81\r\n"));
            QFile file(path);
            // Growing the file to 17 MiB leaves its first lines intact, so Port=81 is still there.
            // The read below nevertheless expects 80, the default: a file over the size limit is
            // ignored, not read in part.
            QVERIFY(file.resize(17 * 1024 * 1024));
        }
        const QFileInfo before(path);

        TIniFile ini(path);
        // Reading such a file never blocks nor fails.
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("80")),
                 QStringLiteral("80"));
        try {
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("8080"));
            QFAIL("the write did not fail");
        } catch (const WriteError &e) {
            // The message ends with the path exactly as it was given to TIniFile.
            QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + path);
        }
        const QFileInfo after(path);
        QCOMPARE(after.exists(), before.exists());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.isFile(), before.isFile());
    }

    void readOnlyFileNotWritten()
    {
        const QString path = settingsWith("[Settings]\r\nPort=80\r\n");
        // Only the file loses its write permission; the folder stays writable. Swapping in a new
        // file would therefore still be possible, and the expected WriteError means that the
        // file's own mode has to be respected.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY_THROWS_EXCEPTION(WriteError, TIniFile(path).WriteBool("Settings", "SendScreen", true));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        // The refused write must leave the old content complete, with no SendScreen line added.
        QCOMPARE(readBytes(path), QByteArray("[Settings]\r\nPort=80\r\n"));
    }

    void symbolicLinkWrittenThrough()
    {
        const QString target = settingsWith("[Settings]\r\nPort=80\r\n");
        const QString link = QFileInfo(target).path() + "/link.ini";
        QVERIFY(QFile::link(target, link));
        TIniFile(link).WriteString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("81"));
        // Replacing the path itself would turn the link into a plain file and leave Port=80 in the
        // target. The write has to reach the target and keep the link.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[Settings]\r\nPort=81\r\n"));
    }

    void permissionsKept()
    {
        const QString path = settingsWith("[Settings]\r\nPort=80\r\n");
        // Equals mode 0640, which a file newly created in place of the old one would not normally
        // have.
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, mode));
        TIniFile(path).WriteString(QStringLiteral("Settings"), QStringLiteral("Port"), QStringLiteral("81"));
        // Qt also reports what the current user may do, in separate User flags. They are masked
        // out because mode names only owner and group rights, and the comparison would fail with
        // them.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
        QCOMPARE(readBytes(path), QByteArray("[Settings]\r\nPort=81\r\n"));
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
