/*
 * Checks the pieces that let a single program serve a folder: the lock on the folder, the removal
 * of temporary files that a cut-short write leaves behind, and the request by which a second start
 * asks the running program to show itself. A slot ending in _data fills a table, and the slot of
 * the same name runs once for each row. Folders come from one shared temporary directory under a
 * rising number, so no row meets the files of another. The socket tests point XDG_RUNTIME_DIR at a
 * directory of their own before they ask for a socket path, because the path depends on that
 * variable.
 */
#include "app/show_requests.h"
#include "os/atomic_file.h"
#include "os/folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <optional>
#include <unistd.h>

using namespace vantelo;
using namespace std::chrono_literals;

namespace {

// A short write counts as a failure. The file is closed when the function returns, so the caller
// can change its permissions or open it again at once.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sets an environment variable for its lifetime, then puts back what was there.
class ScopedEnvironment final {
public:
    // The old value is read in the initialiser list, before the body overwrites it. The name is
    // kept as a pointer and not copied, so pass a string literal.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    // An unset variable and one set to nothing both read back as empty bytes, so m_had decides
    // between restoring and unsetting. Nested scopes on one variable work because the inner one
    // ends first and puts back the outer one's value.
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, at the wrong moment.
    Q_DISABLE_COPY_MOVE(ScopedEnvironment)

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

} // namespace

// Lets a State travel through the QVariant-based columns of addColumn and QFETCH.
Q_DECLARE_METATYPE(FolderLock::State)

class TestOneProgram final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first folder is "case1". folderLock also reads it to name the
    // target of its link.
    int m_case = 0;

    // Two calls in one test give two different folders, which socketPaths relies on.
    QString freshFolder()
    {
        const QString path = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        QDir().mkpath(path);
        return path;
    }

private slots:
    // When this fails, QtTest runs none of the other slots.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Two takes of one folder, the first kept while the second is tried (a lock belongs to
    // an open file, so one process shows what two would).
    void folderLock_data()
    {
        // The setup words can be combined: "file read-only" first plants a lock file and then
        // takes the write permissions away. "no folder" and "link" are compared whole.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<FolderLock::State>("first");
        QTest::addColumn<FolderLock::State>("second");

        using S = FolderLock::State;
        QTest::newRow("a fresh folder is taken once") << "" << S::Held << S::HeldElsewhere;
        QTest::newRow("a lock file left by an ended program") << "file" << S::Held << S::HeldElsewhere;
        QTest::newRow("a folder that cannot be written still shows the lock") << "file read-only" << S::Held
                                                                               << S::HeldElsewhere;
        QTest::newRow("no folder: no lock") << "no folder" << S::Unavailable << S::Unavailable;
        QTest::newRow("a link in the lock's place is not followed") << "link" << S::Unavailable << S::Unavailable;
    }

    void folderLock()
    {
        QFETCH(QString, setup);
        QFETCH(FolderLock::State, first);
        QFETCH(FolderLock::State, second);

        QString folder = freshFolder();
        const QString lockPath = QDir(folder).filePath(QString::fromLatin1(FOLDER_LOCK_NAME));
        // The link's target, which is never created. If it exists at the end, taking the lock went
        // through the link and made a file there.
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere%1").arg(m_case));
        if (setup.contains(QLatin1String("file")))
            QVERIFY(writeBytes(lockPath, "left"));
        if (setup.contains(QLatin1String("read-only"))) {
            // Permission bits do not bind the superuser, so the row would prove nothing there.
            if (::geteuid() == 0)
                QSKIP("the superuser writes any folder");
            QVERIFY(QFile::setPermissions(lockPath, QFile::ReadOwner));
            // The execute bit stays, since without it the lock file inside could not be reached by
            // its path at all.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        if (setup == QLatin1String("no folder"))
            folder += QStringLiteral("/gone");
        if (setup == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, lockPath));

        {
            // This lock lives to the end of the block, while the second take is a temporary that
            // ends with its own statement. The take after the block must therefore see the first
            // result again.
            const FolderLock held = FolderLock::take(folder);
            QCOMPARE(held.state(), first);
            QCOMPARE(FolderLock::take(folder).state(), second);
        }
        // Released with its holder.
        QCOMPARE(FolderLock::take(folder).state(), first);
        if (setup.contains(QLatin1String("file"))) {
            // Write permission comes back so that the temporary directory can delete its contents.
            // The bytes must still be "left", which shows that taking the lock neither empties nor
            // rewrites an existing file.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QCOMPARE(lock.readAll(), QByteArray("left"));
        }
        QVERIFY(!QFileInfo::exists(elsewhere));
    }

    // What a start finds in its folder after a write was cut short, and what is left of it.
    void interruptedWrites_data()
    {
        // An entry ending in "/" stands for a folder, "name>target" for a link, and anything else
        // for a file holding one byte.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("the settings' temporary file")
            << QStringList{"vantelo.ini", ".vantelo.ini.a1B2c3"} << QStringList{"vantelo.ini"};
        // The pattern is a dot, a name from the list given to the cleanup, a dot and six letters
        // or digits. In ".slide.jpg.000000" the name is "slide.jpg" and the ending is "000000".
        QTest::newRow("every published file's")
            << QStringList{".default.htm.XyZ123", ".slide.jpg.000000", ".Slide1.jpg.abcdef", ".Slide2.jpg.ZZZZZZ"}
            << QStringList{};
        QTest::newRow("five random characters are not ours")
            << QStringList{".vantelo.ini.a1B2c"} << QStringList{".vantelo.ini.a1B2c"};
        QTest::newRow("seven are not") << QStringList{".slide.jpg.a1B2c3d"} << QStringList{".slide.jpg.a1B2c3d"};
        QTest::newRow("a sign among them is not") << QStringList{".slide.jpg.a1-2c3"} << QStringList{".slide.jpg.a1-2c3"};
        QTest::newRow("without the leading dot it is a presenter's file")
            << QStringList{"slide.jpg.a1B2c3"} << QStringList{"slide.jpg.a1B2c3"};
        // Both endings are well formed, but neither notes.txt nor Slide3.jpg is among the names
        // handed to the cleanup.
        QTest::newRow("another file's name is not ours")
            << QStringList{".notes.txt.a1B2c3", ".Slide3.jpg.abcdef"} << QStringList{".notes.txt.a1B2c3", ".Slide3.jpg.abcdef"};
        QTest::newRow("the lock stays") << QStringList{".vantelo.lock"} << QStringList{".vantelo.lock"};
        QTest::newRow("a folder of that name stays") << QStringList{".slide.jpg.abcdef/"} << QStringList{".slide.jpg.abcdef/"};
        QTest::newRow("a link of that name stays, and what it names")
            << QStringList{".slide.jpg.abcdef>notes.txt", "notes.txt"}
            << QStringList{".slide.jpg.abcdef", "notes.txt"};
    }

    void interruptedWrites()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, left);

        const QString folder = freshFolder();
        const QDir dir(folder);
        for (const QString &entry : present) {
            // For ".slide.jpg.abcdef>notes.txt" the part after ">" is the link's target and the
            // part before it the link's own name. The target is relative, so it means the file
            // beside the link.
            if (entry.endsWith(u'/'))
                QVERIFY(dir.mkdir(entry.chopped(1)));
            else if (entry.contains(u'>'))
                QVERIFY(QFile::link(entry.section(u'>', 1), dir.filePath(entry.section(u'>', 0, 0))));
            else
                QVERIFY(writeBytes(dir.filePath(entry), "x"));
        }
        removeInterruptedWrites(folder, {"vantelo.ini", "default.htm", "slide.jpg", "Slide1.jpg", "Slide2.jpg"});

        // Hidden is needed because the names begin with a dot. System also lists a link whose
        // target has gone, so a wrongly deleted target shows up as one missing name.
        QStringList found = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QStringList expected;
        for (const QString &entry : left)
            expected << (entry.endsWith(u'/') ? entry.chopped(1) : entry);
        // Both lists are sorted the same way, so the comparison is about names and not about the
        // order of the listing.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // The names the system itself makes for a write are the ones removed.
    void interruptedWriteOfTheSystemsNaming()
    {
        const QString folder = freshFolder();
        // mkstemp replaces the six X in place, so this must be a writable buffer, and afterwards
        // it holds the name of the file that was made.
        QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".slide.jpg.XXXXXX")));
        const int fd = ::mkstemp(name.data());
        QVERIFY(fd >= 0);
        ::close(fd);
        removeInterruptedWrites(folder, {"slide.jpg"});
        QVERIFY(!QFile::exists(QFile::decodeName(name)));
    }

    void showRequestBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<QByteArray>("activationToken");

        // A request is a line "show" followed by optional lines, each a key, a space and a token.
        QTest::newRow("both tokens") << QByteArray("show\nstartup-id me_TIME123\nactivation-token abc\n")
                                     << QByteArray("me_TIME123") << QByteArray("abc");
        QTest::newRow("none") << QByteArray("show\n") << QByteArray() << QByteArray();
        QTest::newRow("unknown lines are skipped")
            << QByteArray("show\nfolder /etc\nactivation-token abc\n") << QByteArray() << QByteArray("abc");
        // The token is dropped whole and not cut at the space: "a b" gives nothing, not "a".
        QTest::newRow("a token with a space is dropped")
            << QByteArray("show\nstartup-id a b\n") << QByteArray() << QByteArray();
        // The hex escape ends at "[", which is no hex digit, so the token holds the single byte
        // 0x1b followed by plain characters.
        QTest::newRow("a token with a control character is dropped")
            << QByteArray("show\nactivation-token a\x1b[2Jb\n") << QByteArray() << QByteArray();
        QTest::newRow("a token too long is dropped")
            << QByteArray("show\nactivation-token " + QByteArray(1025, 'a') + "\n") << QByteArray() << QByteArray();
        QTest::newRow("no request without its first line")
            << QByteArray("startup-id me\n") << QByteArray() << QByteArray();
    }

    // Parses, writes the result out and parses again, so the writer and the parser must agree on
    // the format. The writer is called with its namespace because this slot has the same name and
    // would hide it.
    void showRequestBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, startupId);
        QFETCH(QByteArray, activationToken);
        const LaunchTokens tokens = parseShowRequest(bytes);
        QCOMPARE(tokens.startupId, startupId);
        QCOMPARE(tokens.activationToken, activationToken);
        // What is read back is what would be sent on.
        const LaunchTokens again = parseShowRequest(vantelo::showRequestBytes(tokens));
        QCOMPARE(again.startupId, startupId);
        QCOMPARE(again.activationToken, activationToken);
    }

    // A second start's request reaches the running program whole; a peer that misbehaves
    // is dropped and does not keep the next start from being heard.
    void showRequests_data()
    {
        QTest::addColumn<QString>("before");  // what another peer does first

        QTest::newRow("a request alone") << "";
        QTest::newRow("after a peer that stays silent") << "silent";
        QTest::newRow("after a peer that sends too much") << "flood";
        QTest::newRow("after a peer that sends no request") << "garbage";
        QTest::newRow("over a socket file left behind") << "stale";
    }

    void showRequests()
    {
        QFETCH(QString, before);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // Must come before the first question for a socket path. The listener is declared later
        // and so is destroyed while the variable and the directory still stand.
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = freshFolder();
        // A plain file now occupies the socket's path, and the listener has to get past it to be
        // listening below.
        if (before == QLatin1String("stale"))
            QVERIFY(writeBytes(showRequestSocketPath(folder), "stale"));

        // Declared before the listener, whose callback refers to it, so that it also outlives the
        // listener.
        QList<LaunchTokens> requests;
        ShowRequestListener listener(folder, [&](const LaunchTokens &tokens) { requests << tokens; }, 300ms);
        QVERIFY(listener.isListening());
        QVERIFY(showRequestSocketPath(folder).startsWith(runtime.path() + u'/'));

        QLocalSocket peer;
        if (before == QLatin1String("silent") || before == QLatin1String("flood") || before == QLatin1String("garbage")) {
            peer.connectToServer(showRequestSocketPath(folder), QIODevice::WriteOnly);
            QVERIFY(peer.waitForConnected(2000));
            // 65541 bytes that begin like a proper request but never end the second line. This
            // peer does not hang up by itself, and neither does the silent one, so the listener
            // has to cut them off.
            if (before == QLatin1String("flood"))
                peer.write("show\n" + QByteArray(64 * 1024, 'x'));
            if (before == QLatin1String("garbage")) {
                peer.write("GET / HTTP/1.1\r\n\r\n");
                // This peer closes its own end, once the bytes still waiting have been sent.
                peer.disconnectFromServer();
            }
            // The wait runs the event loop, which the listener in this same thread needs in order
            // to act.
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 3000);
        }

        QVERIFY(askRunningProgramToShow(folder, {"me_TIME42", "token-1"}));
        // The callback also needs the event loop, hence the waiting compare. Had the flood been
        // taken for a request, it would stand first in the list and fail the token checks below.
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests[0].startupId, QByteArray("me_TIME42"));
        QCOMPARE(requests[0].activationToken, QByteArray("token-1"));
    }

    // Asking where nobody listens says so at once.
    void nobodyToAsk()
    {
        QTemporaryDir runtime;
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QElapsedTimer clock;
        clock.start();
        // The folder and the runtime directory are both new, so no socket can exist for them.
        QVERIFY(!askRunningProgramToShow(freshFolder(), {}));
        QVERIFY(clock.elapsed() < 1500);
    }

    // Each folder has a socket of its own; without a usable runtime folder the temporary one
    // serves.
    void socketPaths()
    {
        QTemporaryDir runtime;
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString a = freshFolder();
        const QString b = freshFolder();
        QVERIFY(showRequestSocketPath(a) != showRequestSocketPath(b));
        // The same folder spelled as ".../case7/../case7" must give the same socket, or a second
        // start that names the folder differently would miss the running program.
        QCOMPARE(showRequestSocketPath(a), showRequestSocketPath(a + QStringLiteral("/../") + QFileInfo(a).fileName()));
        {
            // A relative path is not a valid runtime directory, so the temporary folder is used.
            // The outer value returns at the end of this block.
            const ScopedEnvironment relative("XDG_RUNTIME_DIR", "run/user");
            QVERIFY(showRequestSocketPath(a).startsWith(QDir::tempPath() + QStringLiteral("/vantelo-")));
        }
    }
};

// Needs no display: a core application is enough to run the event loop for the sockets.
QTEST_GUILESS_MAIN(TestOneProgram)
#include "tst_one_program.moc"
