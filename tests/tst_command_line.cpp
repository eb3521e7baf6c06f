/*
 * Runs parseCommandLine over a table of argument lists and compares the action, folder and text it
 * returns. The rows write "@" for the temporary folder, since its path is known only at run time;
 * parse() puts the path in before the call. That folder is also made the current one during the
 * call, which lets a row use a relative name. The rows rely on the folder and the file that
 * initTestCase makes there first.
 */
#include "app/command_line.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantelo;

// addColumn and QFETCH carry the action through Qt's meta-type system, which must know the enum
// before its first use there.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("my talks/served")));
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement. The row "--folder that is a file" needs it to exist.
        QVERIFY(QFile(m_dir.filePath(QStringLiteral("a file"))).open(QIODevice::WriteOnly));
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("folder");  // relative to the test's folder; "" for none
        // The message of a refusal or the text to show; empty for the other actions.
        QTest::addColumn<QString>("text");

        using A = CommandLine::Action;
        const QString served = QStringLiteral("my talks/served");
        QTest::newRow("nothing: run") << QStringList{} << A::Run << QString() << QString();
        QTest::newRow("Qt's own options are left to Qt")
            << QStringList{"-platform", "xcb", "--style=fusion"} << A::Run << QString() << QString();
        QTest::newRow("--help") << QStringList{"--help"} << A::PrintHelp << QString() << QString();
        QTest::newRow("-h") << QStringList{"-h"} << A::PrintHelp << QString() << QString();
        QTest::newRow("--version") << QStringList{"--version"} << A::PrintVersion << QString() << QString();
        QTest::newRow("the first of help and version decides")
            << QStringList{"--version", "--help"} << A::PrintVersion << QString() << QString();
        QTest::newRow("help after other arguments")
            << QStringList{"-platform", "xcb", "--help"} << A::PrintHelp << QString() << QString();
        // "--" ends the options, so the "--version" after it is an ordinary argument and the
        // program runs.
        QTest::newRow("nothing after -- is an option") << QStringList{"--", "--version"} << A::Run << QString() << QString();
        QTest::newRow("--version=1 is no --version") << QStringList{"--version=1"} << A::Run << QString() << QString();
        QTest::newRow("--folder with a name of spaces")
            << QStringList{"--folder", "@/my talks/served"} << A::Run << served << QString();
        QTest::newRow("--folder=") << QStringList{"--folder=@/my talks/served"} << A::Run << served << QString();
        // The paths are compared as strings, so both the ".." step and the closing slash must be
        // gone from the result.
        QTest::newRow("--folder made clean") << QStringList{"--folder", "@/my talks/../my talks/served/"} << A::Run << served
                                             << QString();
        QTest::newRow("--folder relative to the current folder")
            << QStringList{"--folder", "my talks/served"} << A::Run << served << QString();
        QTest::newRow("--folder without its folder")
            << QStringList{"--folder"} << A::Refuse << QString() << QStringLiteral("option '--folder' needs a folder");
        QTest::newRow("--folder= empty")
            << QStringList{"--folder="} << A::Refuse << QString() << QStringLiteral("option '--folder' needs a folder");
        QTest::newRow("--folder that does not exist") << QStringList{"--folder", "@/gone"} << A::Refuse << QString()
                                                      << QStringLiteral("'@/gone' is no folder");
        QTest::newRow("--folder that is a file") << QStringList{"--folder", "@/a file"} << A::Refuse << QString()
                                                 << QStringLiteral("'@/a file' is no folder");
        // A lone "--folder" is refused in a row above; here the help asked for earlier has already
        // decided.
        QTest::newRow("--help wins over a mistake after it")
            << QStringList{"--help", "--folder"} << A::PrintHelp << QString() << QString();
        QTest::newRow("--show-error") << QStringList{"--show-error", "cannot copy: Read-only file system"}
                                      << A::ShowError << QString() << QStringLiteral("cannot copy: Read-only file system");
        QTest::newRow("--show-error without its text")
            << QStringList{"--show-error"} << A::Refuse << QString() << QStringLiteral("option '--show-error' needs a text");
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        // "@" stands for the test's folder, which the table cannot know.
        for (QString &argument : arguments)
            argument.replace(u'@', m_dir.path());
        // Refusals quote the path as it was given, so the expected text needs the same
        // replacement.
        text.replace(u'@', m_dir.path());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const CommandLine line = parseCommandLine(arguments);
        // The current folder belongs to the whole process. It is put back before the comparisons
        // because a failing QCOMPARE leaves the function at once.
        QDir::setCurrent(previous);

        QCOMPARE(line.action, action);
        // filePath() of an empty name would still give the test folder's path, so "no folder" is
        // spelled out.
        QCOMPARE(line.folder, folder.isEmpty() ? QString() : m_dir.filePath(folder));
        QCOMPARE(line.text, text);
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
