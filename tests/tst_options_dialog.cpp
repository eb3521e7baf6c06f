/*
 * Drives the options dialog as a user would and checks what it writes to the settings file, what
 * it hands to the main window and when it refuses to close. FakeHost takes the main window's place
 * and notes the calls, FakeShareChoices supplies four things to share, and ErrorRecorder collects
 * the error texts. A test that closes the dialog builds a host on a settings path, makes the
 * dialog on it, fills in fields and closes, then compares the file's bytes and the host's notes.
 * Closing goes in a fixed order: stop serving, write the file, apply the mode and port, then start
 * serving or hide the step buttons.
 */
#include "os/errors.h"
#include "ui/options_dialog.h"
#include "ui/options_host.h"
#include "ui/shadow_label.h"
#include "ui/share_choices.h"
#include "support/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace vantelo;
using vantelo::test::ErrorRecorder;

namespace {

// Records what the dialog asks of the main window, in order.
class FakeHost final : public IOptionsHost {
public:
    explicit FakeHost(QString settingsFile, IShareChoices *shareChoices = nullptr)
        : choices(shareChoices), m_settingsFile(std::move(settingsFile))
    {
    }

    // Not owned. Null, the default, gives a dialog without a capture page.
    IShareChoices *choices = nullptr;
    // ApplyOptions adds nothing here and leaves its values in applied, so the lists from
    // appliedCalls do not mention it.
    QStringList calls;
    QString startError; // StartServing fails with this text when it is set
    OptionsValues applied;

    void StopServing() override { calls << QStringLiteral("StopServing"); }
    // The call is noted before the throw, so a start that fails still shows up in calls.
    void StartServing() override
    {
        calls << QStringLiteral("StartServing");
        if (!startError.isEmpty())
            throw Error(startError);
    }
    QString SettingsFile() const override { return m_settingsFile; }
    void ApplyOptions(const OptionsValues &values) override { applied = values; }
    // A bool is formatted as a number, giving "ApplyScreenMode(1)" or "ApplyScreenMode(0)".
    // appliedCalls builds its text the same way.
    void ApplyScreenMode(bool on) override { calls << QStringLiteral("ApplyScreenMode(%1)").arg(on); }
    void SetServerPort(const QString &port) override { calls << QStringLiteral("SetServerPort(%1)").arg(port); }
    void HideStepButtons() override { calls << QStringLiteral("HideStepButtons"); }
    IShareChoices *shareChoices() override { return choices; }

private:
    QString m_settingsFile;
};

// The primary screen, the whole desktop, monitor A (or, with the stored setting, whatever it
// names) and window 7.
class FakeShareChoices final : public IShareChoices {
public:
    // Empty means the dialog may offer its list. Any text is shown as a note in place of the list.
    QString asks;
    // Counts single thumbnails, so one round over the four choices adds 4.
    int pictures = 0;

    QString desktopAsks() override { return asks; }
    // The order matters: the capture tests pick by row, with 0 the primary screen, 1 the desktop,
    // 2 the monitor and 3 the window.
    QList<ShareChoice> choices(const QString &setting) override
    {
        const auto choice = [](const QString &label, const QString &stored) {
            ShareChoice made;
            made.label = label;
            made.setting = stored;
            return made;
        };
        // The window carries the setting passed in, so picking it leaves the stored one as it is.
        // With "monitor:A" stored, the dialog hands on share "monitor:A" together with window 7.
        ShareChoice window = choice(QStringLiteral("Window"), setting);
        window.window = 7;
        window.windowTitle = QStringLiteral("Slides");
        return {choice(QStringLiteral("Primary"), QString()), choice(QStringLiteral("Desktop"), QStringLiteral("desktop")),
                choice(QStringLiteral("Monitor A"), QStringLiteral("monitor:A")), window};
    }
    QImage thumbnail(const ShareChoice &, QSize bounds) override
    {
        ++pictures;
        QImage picture(bounds, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture;
    }
};

// The marker keeps a missing file apart from an empty one. The file is not opened in text mode, so
// line ends compare exactly as stored.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<no file>";
    return file.readAll();
}

// Types into the focused field of an active window, as a presenter would, so that any
// completion the field offers takes part.
void typeInto(QComboBox *box, const QString &text)
{
    // The window must be active before the field can take the focus, and the old text is cleared
    // so that the new one does not join it. A QVERIFY that fails here leaves only this helper, but
    // the test already counts as failed.
    QWidget *window = box->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), text);
}

// The calls of one complete close. For true and "8080" they are StopServing, ApplyScreenMode(1),
// SetServerPort(8080) and HideStepButtons; for false the last is StartServing.
QStringList appliedCalls(bool screenMode, const QString &port)
{
    return {QStringLiteral("StopServing"), QStringLiteral("ApplyScreenMode(%1)").arg(screenMode),
            QStringLiteral("SetServerPort(%1)").arg(port),
            screenMode ? QStringLiteral("HideStepButtons") : QStringLiteral("StartServing")};
}

} // namespace

// The pages below the designed controls open on the first; the capture page comes after it.
// Writes the settings file as it is stored before the dialog runs.
static void storeSettings(const QString &path, const QByteArray &bytes)
{
    // WriteOnly by itself empties an existing file, and without text mode the "\r\n" in the bytes
    // is stored unchanged.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(bytes) == bytes.size());
}

// The dialog with a capture page over the settings file, for a test that shows it with a
// refresh of 3 and port 80, closes it and reads what was stored and applied.
struct CapturePageDialog {
    // Relies on the order of the fields below: choices exists before its address goes to host, and
    // host before it goes to dialog.
    explicit CapturePageDialog(const QString &settings)
        : host(settings, &choices), dialog(host, false)
    {
    }
    // Overwrites any refresh and port the caller set, which is why the rows can expect "Refresh=3"
    // and "Port=80" in the file. The values go in before the dialog appears.
    void show(OptionsValues values)
    {
        values.refresh = QStringLiteral("3");
        values.port = QStringLiteral("80");
        dialog.showValues(values);
        dialog.show();
    }

    // Do not reorder these. They are destroyed from the bottom up, so the dialog goes first while
    // the host and the choices it uses are still there.
    ErrorRecorder errors;
    FakeShareChoices choices;
    FakeHost host;
    TForm2 dialog;
};

// Searches by caption, including the "&" of the shortcut, so the page's position may change but
// its caption may not. If no tab matches, the current page stays.
static void pickCapturePage(TForm2 &dialog)
{
    auto *tabs = dialog.findChild<QTabWidget *>();
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == QStringLiteral("&Capture"))
            tabs->setCurrentIndex(i);
    }
}

class TestOptionsDialog final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_settings;

private slots:
    // Runs before each test and each data row, so every one of them begins without a settings file
    // unless it stores one itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = m_dir.filePath(QStringLiteral("vantelo.ini"));
        QFile::remove(m_settings);
    }

    void closeStoresAndApplies_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("port");

        // What the window makes of the texts is tst_options_flow's; here the dialog must
        // store and hand on exactly what was typed, whatever its lists offer.
        QTest::newRow("slide mode, list values") << false << "3" << "80";
        QTest::newRow("screen capture mode") << true << "5" << "8080";
        QTest::newRow("port not in the list") << false << "12345" << "12345";
        // A completion would turn the "1" into a longer entry from the list. The stored text has
        // to stay "1".
        QTest::newRow("refresh typed as a prefix of a list entry") << false << "1" << "8";
        QTest::newRow("fields emptied") << false << "" << "";
        // Neither the file nor the host gets trimmed text: the port reaches SetServerPort as "
        // 80", with its blank.
        QTest::newRow("blanks kept as typed") << false << " 3 " << " 80";
    }
    void closeStoresAndApplies()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, refresh);
        QFETCH(QString, port);
        ErrorRecorder errors;
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.show();
        typeInto(dialog.ComboBox1, refresh);
        typeInto(dialog.ComboBox2, port);
        dialog.CheckBox1->setChecked(ticked);

        // close returns true only when the dialog accepted the close, so a refusal shows here
        // before the file is looked at.
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(errors.texts, QStringList());
        QCOMPARE(host.calls, appliedCalls(ticked, port));
        // The file is written as typed; nothing is checked before it is stored.
        QCOMPARE(readBytes(m_settings), "[Settings]\r\nRefresh=" + refresh.toUtf8() + "\r\nPort=" + port.toUtf8()
                                            + "\r\nSendScreen=" + (ticked ? "1" : "0") + "\r\n");
    }

    // Keys already in the file keep their line: Port changes in place between Top and Quality, and
    // the missing Refresh and SendScreen follow at the end. Nothing is typed for the refresh, so 3
    // is the dialog's own starting value, and SendScreen is 1 because the dialog was built with
    // true.
    void closeKeepsForeignSettings()
    {
        storeSettings(m_settings, "[Settings]\r\nTop=5\r\nPort=80\r\nQuality=40\r\n");
        FakeHost host(m_settings);
        TForm2 dialog(host, true);
        dialog.show();
        typeInto(dialog.ComboBox2, QStringLiteral("7721"));
        QVERIFY(dialog.close());
        QCOMPARE(readBytes(m_settings),
                 QByteArray("[Settings]\r\nTop=5\r\nPort=7721\r\nQuality=40\r\nRefresh=3\r\nSendScreen=1\r\n"));
    }

    void failedCloseKeepsDialogOpen_data()
    {
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QStringList>("callsBeforeFailure");
        QTest::addColumn<bool>("fileWritten");
        // Only StopServing is expected, which fixes the order: the file is written after the stop
        // and before anything is applied.
        QTest::newRow("settings file cannot be written")
            << true << QString() << QStringList{QStringLiteral("StopServing")} << false;
        // The start is the last step, so all four calls are noted and the file already holds the
        // new values when it fails.
        QTest::newRow("server cannot start") << false << QStringLiteral("Address already in use")
                                             << appliedCalls(false, QStringLiteral("8080")) << true;
    }
    void failedCloseKeepsDialogOpen()
    {
        QFETCH(bool, unwritable);
        QFETCH(QString, startError);
        QFETCH(QStringList, callsBeforeFailure);
        QFETCH(bool, fileWritten);

        // A plain file where the settings folder should be fails for root too.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        // Clears away a plain file from before. When the first row has turned the path into a
        // folder, this call leaves it there, and the second row does not use it.
        QFile::remove(blocker);
        const QString settings = unwritable ? blocker + QStringLiteral("/vantelo.ini") : m_settings;
        if (unwritable) {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ErrorRecorder errors;
        FakeHost host(settings);
        host.startError = startError;
        TForm2 dialog(host, false);
        dialog.show();
        typeInto(dialog.ComboBox1, QStringLiteral("5"));
        typeInto(dialog.ComboBox2, QStringLiteral("8080"));

        // A refused close has to leave the window visible with its fields intact, so that the user
        // can try again.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QCOMPARE(host.calls, callsBeforeFailure);
        const QString expectedError =
            unwritable ? QStringLiteral("Unable to write to ") + settings : startError;
        QCOMPARE(errors.texts, QStringList{expectedError});
        // Compares with the marker from readBytes, so this asks whether the file exists, not what
        // is in it.
        QCOMPARE(readBytes(settings) != "<no file>", fileWritten);

        // Once the cause is gone, the next close runs every step again and closes.
        if (unwritable) {
            // The same path becomes a real folder, so the settings path the dialog was given can
            // now be written without building a new dialog.
            QVERIFY(QFile::remove(blocker));
            QVERIFY(QDir().mkdir(blocker));
        }
        host.startError.clear();
        // Emptied so that the next comparison sees the second close alone. The error list is not
        // emptied: its size of 1 shows that the second close reported nothing new.
        host.calls.clear();
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(host.calls, appliedCalls(false, QStringLiteral("8080")));
        QCOMPARE(errors.texts.size(), 1);
    }

    void escapeClosesLikeTheCloseBox()
    {
        ErrorRecorder errors;
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.show();
        typeInto(dialog.ComboBox1, QStringLiteral("8"));
        typeInto(dialog.ComboBox2, QStringLiteral("80"));
        // Set only after the typing, so the one failing start is the one Escape brings about.
        // Plain dialog behaviour would hide the window on Escape without saving, so staying
        // visible shows that the key goes through the same close.
        host.startError = QStringLiteral("port taken");
        QTest::keyClick(dialog.ComboBox2->lineEdit(), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(errors.texts, QStringList{QStringLiteral("port taken")});

        host.startError.clear();
        host.calls.clear();
        QTest::keyClick(dialog.ComboBox2->lineEdit(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(host.calls, appliedCalls(false, QStringLiteral("80")));
        QCOMPARE(readBytes(m_settings), QByteArray("[Settings]\r\nRefresh=8\r\nPort=80\r\nSendScreen=0\r\n"));
    }

    // An editable combo box by default adds the typed text to its list on Return, which would make
    // six entries. Return must not press a button that closes the dialog either.
    void enterLeavesTheListsAlone()
    {
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.show();
        typeInto(dialog.ComboBox1, QStringLiteral("12"));
        QTest::keyClick(dialog.ComboBox1->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialog.ComboBox1->count(), 5);
        QCOMPARE(dialog.ComboBox1->currentText(), QStringLiteral("12"));
        QVERIFY(dialog.isVisible());
    }

    // The viewers' settings are stored once they differ from their defaults, or when the file
    // already holds them; a run that leaves them alone keeps the file as it was.
    void viewersSettingsStoredOnlyWhenSet_data()
    {
        // A null "before" means no file at all. That differs from a file holding an empty code,
        // which keeps its ViewerCode line.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("showJoin");
        QTest::addColumn<QByteArray>("after");
        const QByteArray designed = "Refresh=3\r\nPort=80\r\nSendScreen=0\r\n";
        QTest::newRow("defaults add nothing") << QByteArray() << "" << false << "[Settings]\r\n" + designed;
        QTest::newRow("a code") << QByteArray() << "123456" << false
                                << "[Settings]\r\n" + designed + "ViewerCode=123456\r\n";
        QTest::newRow("shown at start") << QByteArray() << "" << true << "[Settings]\r\n" + designed + "ShowJoin=1\r\n";
        // A key already present keeps its place, so "ViewerCode=" stands before the three usual
        // keys. A newly set code is appended after them, as in the second row.
        QTest::newRow("a code taken away stays, empty") << QByteArray("[Settings]\r\nViewerCode=111111\r\n") << ""
                                                        << false << "[Settings]\r\nViewerCode=\r\n" + designed;
        QTest::newRow("no longer shown at start") << QByteArray("[Settings]\r\nShowJoin=1\r\n") << "" << false
                                                  << "[Settings]\r\nShowJoin=0\r\n" + designed;
        QTest::newRow("an empty code stored before stays") << QByteArray("[Settings]\r\nViewerCode=\r\n") << ""
                                                           << false << "[Settings]\r\nViewerCode=\r\n" + designed;
    }
    void viewersSettingsStoredOnlyWhenSet()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, code);
        QFETCH(bool, showJoin);
        QFETCH(QByteArray, after);
        // Tests for null, not for empty, so that a row without stored bytes leaves the file
        // missing.
        if (!before.isNull()) {
            storeSettings(m_settings, before);
        }
        ErrorRecorder errors;
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        OptionsValues shown;
        shown.refresh = QStringLiteral("3");
        shown.port = QStringLiteral("80");
        // Starts from a code and a ticked box that many rows then undo. For "defaults add nothing"
        // the code goes from "111111" to empty and no key is written, so what counts is the value
        // at closing, not the one first shown.
        shown.viewerCode = QStringLiteral("111111");
        shown.showJoin = true;
        dialog.showValues(shown);
        dialog.show();
        dialog.ViewerCodeEdit->setText(code);
        dialog.ShowJoinBox->setChecked(showJoin);

        QVERIFY(dialog.close());
        QCOMPARE(errors.texts, QStringList());
        QCOMPARE(readBytes(m_settings), after);
        QCOMPARE(host.applied.viewerCode, code);
        QCOMPARE(host.applied.showJoin, showJoin);
    }

    // Further settings wait behind "More", so the dialog opens as designed.
    void viewersPageIsBehindMore()
    {
        // The button works both ways: the first click makes the dialog taller and reveals the
        // page, the second restores the designed 255 by 164 exactly. The new-code button's corner
        // is mapped to dialog coordinates because it sits inside a nested page.
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(255, 164));
        QVERIFY(dialog.MoreBtn->isVisible());
        QVERIFY(!dialog.ViewerCodeEdit->isVisible());
        QTest::mouseClick(dialog.MoreBtn, Qt::LeftButton);
        QVERIFY(dialog.ViewerCodeEdit->isVisible());
        QVERIFY(dialog.ShowJoinBox->isVisible());
        QVERIFY(dialog.height() > 164);
        // The page fits in the grown dialog.
        QVERIFY(dialog.rect().contains(QRect(dialog.NewCodeBtn->mapTo(&dialog, QPoint(0, 0)), dialog.NewCodeBtn->size())));
        QTest::mouseClick(dialog.MoreBtn, Qt::LeftButton);
        QCOMPARE(dialog.size(), QSize(255, 164));
    }

    // Six digits, leading zeros kept, and a different code each time: a code a watcher could
    // foresee would keep nobody out.
    void newCodeIsSixRandomDigits()
    {
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.showMorePages(true);
        dialog.show();
        // The anchors make the whole text count, so five digits from a lost leading zero would
        // fail, and so would seven.
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
        QSet<QString> codes;
        for (int i = 0; i < 20; ++i) {
            QTest::mouseClick(dialog.NewCodeBtn, Qt::LeftButton);
            const QString code = dialog.ViewerCodeEdit->text();
            QVERIFY2(sixDigits.match(code).hasMatch(), qPrintable(code));
            codes.insert(code);
        }
        // Asks for more than one distinct code and not for 20, since random codes may repeat.
        // Twenty equal ones in a row would practically never happen by chance.
        QVERIFY(codes.size() > 1);
    }

    // The code travels in a link, a cookie and the settings file: typing keeps to letters and
    // digits.
    void codeFieldTakesLettersAndDigits()
    {
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        dialog.showMorePages(true);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.ViewerCodeEdit->setFocus();
        // The blank and the signs are refused one by one and typing carries on after them, which
        // leaves "ab12xZ" from the twelve keys.
        QTest::keyClicks(dialog.ViewerCodeEdit, QStringLiteral("ab 12&=?#x-Z"));
        QCOMPARE(dialog.ViewerCodeEdit->text(), QStringLiteral("ab12xZ"));
    }

    void checkBoxFollowsStoredMode_data()
    {
        QTest::addColumn<bool>("screenMode");
        QTest::newRow("screen capture mode stored") << true;
        QTest::newRow("slide mode stored") << false;
    }
    // The dialog is neither shown nor given values here, so the constructor's argument alone sets
    // the box.
    void checkBoxFollowsStoredMode()
    {
        QFETCH(bool, screenMode);
        FakeHost host(m_settings);
        TForm2 dialog(host, screenMode);
        QCOMPARE(dialog.CheckBox1->isChecked(), screenMode);
    }

    void modalShowingIsCentredAndReused()
    {
        ErrorRecorder errors;
        QWidget mainWindow;
        mainWindow.setGeometry(200, 150, 600, 400);
        mainWindow.show();
        FakeHost host(m_settings);
        // mainWindow owns the dialog. The QPointer turns null if the dialog is deleted, which the
        // check after the showing looks for.
        QPointer<TForm2> dialog = new TForm2(host, false, &mainWindow);

        for (const bool tick : {true, false}) {
            QPoint centre;
            bool wasModal = false;
            // ShowModal does not return until the dialog closes, so the checks are queued
            // beforehand and run inside its event loop. The captured locals stay valid because
            // they belong to the loop round that is waiting.
            QTimer::singleShot(0, dialog, [&] {
                centre = dialog->frameGeometry().center();
                wasModal = dialog->isModal() && dialog->isVisible();
                dialog->CheckBox1->setChecked(tick);
                // If the close is refused, done ends the modal loop anyway, so the test fails
                // further down and does not hang.
                if (!dialog->close())
                    dialog->done(-1);
            });
            dialog->ShowModal();
            // Carries out any deletion queued by the close. A dialog that deleted itself would
            // then be gone, and the second showing would have nothing to reuse.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(dialog);
            QVERIFY(wasModal);
            // Two pixels of slack absorb the rounding when odd and even sizes are centred on each
            // other.
            QVERIFY((centre - mainWindow.frameGeometry().center()).manhattanLength() <= 2);
            // The calls of both rounds pile up in one list, so the last four are this round's. No
            // port is typed, so 80 is the dialog's starting value.
            QCOMPARE(host.calls.mid(host.calls.size() - 4), appliedCalls(tick, QStringLiteral("80")));
            // Moving the main window between showings moves the dialog along.
            mainWindow.move(mainWindow.pos() + QPoint(40, 30));
        }
        QCOMPARE(errors.texts, QStringList());
    }

    void capturePageStoresWhatIsPicked_data()
    {
        // Row -1 picks nothing, and 0 to 3 are the rows of FakeShareChoices. The written column
        // holds the whole file, so the position of the Share line is checked too.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("share");
        QTest::addColumn<uint>("window");

        const QByteArray head = "[Settings]\r\n";
        const QByteArray rest = "Refresh=3\r\nPort=80\r\nSendScreen=0\r\n";
        const QByteArray monitorA = "Share=monitor:A\r\n";
        QTest::newRow("nothing stored, nothing picked: no Share written")
            << head << -1 << head + rest << QString() << 0u;
        QTest::newRow("primary screen picked, nothing stored: no Share written")
            << head << 0 << head + rest << QString() << 0u;
        QTest::newRow("monitor picked: stored by its name")
            << head << 2 << head + rest + monitorA << QStringLiteral("monitor:A") << 0u;
        QTest::newRow("whole desktop picked") << head << 1 << head + rest + "Share=desktop\r\n" << QStringLiteral("desktop") << 0u;
        // The primary screen is stored as an empty setting. An existing key is emptied in its
        // place, while without a stored key nothing is written at all.
        QTest::newRow("primary screen picked over a stored monitor: the key stays, empty")
            << head + monitorA << 0 << head + "Share=\r\n" + rest << QString() << 0u;
        QTest::newRow("stored monitor kept when nothing else is picked")
            << head + monitorA << -1 << head + monitorA + rest << QStringLiteral("monitor:A") << 0u;
        // The window goes to the host by its number and title only, and the file gets no trace of
        // it.
        QTest::newRow("window picked: handed on for the run, not stored")
            << head << 3 << head + rest << QString() << 7u;
        QTest::newRow("window picked over a stored monitor: the monitor stays stored")
            << head + monitorA << 3 << head + monitorA + rest << QStringLiteral("monitor:A") << 7u;
    }
    void capturePageStoresWhatIsPicked()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, row);
        QFETCH(QByteArray, written);
        QFETCH(QString, share);
        QFETCH(uint, window);
        storeSettings(m_settings, stored);
        CapturePageDialog page(m_settings);
        OptionsValues shown;
        // The dialog learns the stored share from showValues, so this value has to agree with the
        // bytes written to the file above.
        shown.share = stored.contains("Share") ? QStringLiteral("monitor:A") : QString();
        page.show(shown);
        auto *list = page.dialog.findChild<QListWidget *>();
        QVERIFY(list);
        QCOMPARE(list->count(), 4);
        if (row >= 0)
            list->setCurrentRow(row);

        QVERIFY(page.dialog.close());
        QCOMPARE(page.errors.texts, QStringList());
        QCOMPARE(readBytes(m_settings), written);
        QCOMPARE(page.host.applied.share, share);
        QCOMPARE(page.host.applied.shareWindow, window);
        // The title comes along only with a window. For a screen or the desktop the number is 0
        // and the title must be empty.
        QCOMPARE(page.host.applied.shareWindowTitle, window ? QStringLiteral("Slides") : QString());
    }

    void liveRateStoredOnlyWhenAsked_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("applied");

        const QByteArray head = "[Settings]\r\n";
        const QByteArray rest = "Refresh=3\r\nPort=80\r\nSendScreen=0\r\n";
        QTest::newRow("off, never stored: no LiveRate written") << head << 0 << 0 << head + rest << 0;
        QTest::newRow("turned on: stored") << head << 0 << 5 << head + rest + "LiveRate=5\r\n" << 5;
        QTest::newRow("turned off: the key stays, 0")
            << head + "LiveRate=5\r\n" << 5 << 0 << head + "LiveRate=0\r\n" + rest << 0;
        // The host and the file both get the limited value: 1000 typed becomes 30 in each.
        QTest::newRow("beyond the most: the most") << head << 0 << 1000 << head + rest + "LiveRate=30\r\n" << 30;
        // -4 becomes 0, which is the same as never turned on, so no LiveRate line appears.
        QTest::newRow("below 0: off") << head << 0 << -4 << head + rest << 0;
    }
    void liveRateStoredOnlyWhenAsked()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, shown);
        QFETCH(int, typed);
        QFETCH(QByteArray, written);
        QFETCH(int, applied);
        storeSettings(m_settings, stored);
        CapturePageDialog page(m_settings);
        OptionsValues values;
        values.liveRate = shown;
        page.show(values);
        auto *box = page.dialog.findChild<QSpinBox *>();
        QVERIFY(box);
        // Checks that the stored rate reached the field before it is changed. Otherwise the row
        // that turns it off would pass with a field that started at 0.
        QCOMPARE(box->value(), shown);
        box->setValue(typed);

        QVERIFY(page.dialog.close());
        QCOMPARE(page.errors.texts, QStringList());
        QCOMPARE(readBytes(m_settings), written);
        QCOMPARE(page.host.applied.liveRate, applied);
    }

    void capturePageComesWithChoices()
    {
        // A host without choices gets no list at all, not merely a hidden one.
        FakeHost plain(m_settings);
        TForm2 designed(plain, false);
        designed.show();
        QVERIFY(!designed.findChild<QListWidget *>());

        FakeShareChoices choices;
        FakeHost host(m_settings);
        host.choices = &choices;
        TForm2 dialog(host, false);
        dialog.showValues({});
        dialog.show();
        QVERIFY(dialog.MoreBtn->isVisible());
        // The pictures are taken only while the page is in view, and kept live there.
        QTest::qWait(50);
        QCOMPARE(choices.pictures, 0);
        QTest::mouseClick(dialog.MoreBtn, Qt::LeftButton);
        // "More" opens on another page, so being unfolded is not enough: pictures wait until the
        // capture page itself is chosen.
        QCOMPARE(choices.pictures, 0);
        pickCapturePage(dialog);
        auto *list = dialog.findChild<QListWidget *>();
        QVERIFY(list->isVisible());
        // The first round is taken at once, one picture for each of the four choices. Reaching 8
        // below needs a second round that nobody asked for, which shows the page refreshes by
        // itself.
        QCOMPARE(choices.pictures, 4);
        QTRY_VERIFY_WITH_TIMEOUT(choices.pictures >= 8, 3000);
        QVERIFY(!list->item(0)->icon().isNull());
        QTest::mouseClick(dialog.MoreBtn, Qt::LeftButton);
        const int seen = choices.pictures;
        // Long enough for a refresh that was still running to add pictures. The count must not
        // move once the pages are folded away.
        QTest::qWait(1300);
        QCOMPARE(choices.pictures, seen);
    }

    void desktopThatAsksGetsANoteInsteadOfAList()
    {
        storeSettings(m_settings, "[Settings]\r\nShare=monitor:A\r\n");
        FakeShareChoices choices;
        choices.asks = QStringLiteral("This desktop asks.");
        FakeHost host(m_settings);
        host.choices = &choices;
        TForm2 dialog(host, false);
        OptionsValues shown;
        shown.share = QStringLiteral("monitor:A");
        dialog.showValues(shown);
        dialog.show();
        dialog.showMorePages(true);
        pickCapturePage(dialog);
        auto *group = dialog.findChild<QListWidget *>();
        // isHidden asks about the list itself. A plain visibility check would also pass if just
        // the page around it were out of view.
        QVERIFY(group->isHidden());
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *label) { return label->isVisible() && label->text() == QStringLiteral("This desktop asks."); }));
        // With no list to pick from, closing must keep the stored monitor both in the file and in
        // what the host receives.
        QVERIFY(dialog.close());
        QCOMPARE(host.applied.share, QStringLiteral("monitor:A"));
        QVERIFY(readBytes(m_settings).contains("Share=monitor:A\r\n"));
    }

    // With the fonts at hand every caption shows whole: no label cuts its text, and the
    // title with its shadow lies inside the dialog.
    void labelsShowTheirWholeText()
    {
        FakeHost host(m_settings);
        TForm2 dialog(host, false);
        const QList<TLabel *> labels = dialog.findChildren<TLabel *>();
        // A guard for the loop below: if no labels were found, it would check nothing and still
        // pass.
        QCOMPARE(labels.size(), 5);
        for (TLabel *label : labels) {
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
            QVERIFY2(dialog.rect().contains(label->geometry()), qPrintable(label->text()));
            QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
        }
    }

    void titleHasADropShadow()
    {
        ShadowLabel label(QStringLiteral("IV"));
        QFont font = label.font();
        font.setPixelSize(30);
        // Without smoothing, each pixel is pure text, pure shadow or background, so the exact
        // colour comparison below can tell them apart.
        font.setStyleStrategy(QFont::NoAntialias);
        label.setFont(font);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Light, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::blue);
        label.setPalette(palette);
        label.resize(80, 50);

        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        // DrawChildren leaves out the window background, so the white fill stays and only the
        // drawn text adds colour.
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Both start out empty and grow by one pixel at a time into the box around all pixels of
        // their colour.
        QRect text;
        QRect shadow;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == qRgb(0, 0, 255))
                    text |= QRect(x, y, 1, 1);
                else if (pixel == qRgb(255, 0, 0))
                    shadow |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!text.isEmpty());
        // The text may cover the shadow's left and upper parts, so the right and lower edges are
        // compared. If the text ends at x = 40, the shadow has to end at 40 + ShadowOffset.
        QCOMPARE(shadow.right(), text.right() + ShadowLabel::ShadowOffset);
        QCOMPARE(shadow.bottom(), text.bottom() + ShadowLabel::ShadowOffset);
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(TestOptionsDialog)
#include "tst_options_dialog.moc"
