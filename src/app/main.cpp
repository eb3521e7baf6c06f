// Program entry: the command line, the folder's lock, then the main window, the options
// dialog and the event loop.

#include "app/command_line.h"
#include "app/show_requests.h"
#include "app/slide.h"
#include "capture/grabber_chooser.h"
#include "os/atomic_file.h"
#include "os/folder_lock.h"
#include "os/open_file_limit.h"
#include "os/quit_request.h"
#include "os/unix_signals.h"
#include "toolkit/error_box.h"
#include "toolkit/window_activation.h"
#include "ui/options_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

using namespace vantelo;

int printAndEnd(std::FILE *stream, const QString &text, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return status;
}

// The program file as the window sees it: the one running, or with --folder a file of the
// same name in that folder, so that the settings and the published files are all there.
QString programFileFor(const CommandLine &command)
{
    // What QCoreApplication::applicationFilePath() gives, before there is an application.
    const QString running = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (command.folder.isEmpty())
        return running;
    return QDir(command.folder).filePath(QFileInfo(running).fileName());
}

// Another start of the program serves this folder: it is asked to show its window, and
// this one ends at once, having touched nothing in the folder.
int handOverToRunningProgram(int &argc, char **argv, const QString &folder)
{
    const QCoreApplication application(argc, argv);
    const bool asked = askRunningProgramToShow(folder, launchTokensOfThisProcess());
    return printAndEnd(stderr,
                       QStringLiteral("vantelo: Vantelo already runs in %1; %2\n")
                           .arg(QDir::toNativeSeparators(folder),
                                asked ? QStringLiteral("its window is brought to the front")
                                      : QStringLiteral("this start ends")),
                       0);
}

int showLauncherError(int &argc, char **argv, const QString &text)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantelo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantelo"));
    showErrorBox(text);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    switch (command.action) {
    case CommandLine::Action::PrintHelp:
        return printAndEnd(stdout, helpText(), 0);
    case CommandLine::Action::PrintVersion:
        return printAndEnd(stdout, versionText(), 0);
    case CommandLine::Action::Refuse:
        return printAndEnd(stderr, QStringLiteral("vantelo: %1\nTry 'vantelo --help'.\n").arg(command.text), 2);
    case CommandLine::Action::ShowError:
        return showLauncherError(argc, argv, command.text);
    case CommandLine::Action::Run:
        break;
    }

    // Every viewer's connection takes a descriptor; the usual soft limit is far below what
    // the system allows.
    raiseOpenFileLimit();
    ignoreBrokenPipeSignal();

    const QString programFile = programFileFor(command);
    const QString folder = QFileInfo(programFile).absolutePath();
    // Before the window, which writes into the folder as soon as it has a size.
    const FolderLock lock = FolderLock::take(folder);
    if (lock.state() == FolderLock::State::HeldElsewhere)
        return handOverToRunningProgram(argc, argv, folder);
    if (lock.state() == FolderLock::State::Held)
        removeInterruptedWrites(folder, TForm1::writtenFileNames(programFile));

    QApplication app(argc, argv);
    // The error box carries this title; a display name would also be appended to every
    // window caption, which must read exactly as the program sets it.
    QApplication::setApplicationName(QStringLiteral("Vantelo"));
    setErrorSink(showErrorBox);
    // Names the desktop entry, so Wayland desktops show the window with its menu icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantelo"));

    std::unique_ptr<TForm1> form1;
    bool running = false;
    // A logout or Ctrl+C ends the program the way closing the window does, at any moment:
    // the handling is in place before start-up, which may wait 30 s for the address service
    // or show an error box before the window ever appears.
    // While the loop runs, exit() also ends the loops that may be running inside it (the
    // options or the file dialog, an error box) and, unlike quit(), cannot be refused by a
    // window that will not close. Before the loop and after it only an error box can be
    // waiting; it is closed alone, since exit() outside the loop would also end every box
    // shown after it.
    TerminationSignals terminationSignals([&form1, &running] {
        setQuitRequested(true);
        if (running) {
            form1->close();
            QCoreApplication::exit(0);
        } else {
            closeLatestErrorBox();
        }
    });
    // A second start in this folder (a double click on the menu entry while this one still
    // waits for the address service, say) asks for the window instead of starting again.
    ShowRequestListener showRequests(folder, [&form1, &running](const LaunchTokens &tokens) {
        endLaunchFeedback(tokens);
        if (running)
            bringToFront(form1.get(), tokens);
    });

    TForm1Environment environment;
    environment.programFile = programFile;
    environment.fileChooser = makeQtFileChooser();
    environment.screenGrabber = makeScreenGrabber();

    form1 = std::make_unique<TForm1>(std::move(environment));
    QApplication::setWindowIcon(form1->windowIcon());
    auto form2 = std::make_unique<TForm2>(form1->optionsHost(), form1->ScreenMode, form1.get());
    form1->setOptionsDialog(form2.get());

    int result = 0;
    if (!quitRequested()) {
        form1->show();
        running = true;
        result = QApplication::exec();
        running = false;
    }
    // Shut-down shows its own failures again; a further signal ends the box of one.
    setQuitRequested(false);

    form1->setOptionsDialog(nullptr);
    form2.reset();
    form1.reset();
    return result;
}
