// Program entry: the main window, then the options dialog, then the event loop.

#include "app/slide.h"
#include "capture/grabber_chooser.h"
#include "os/open_file_limit.h"
#include "os/quit_request.h"
#include "os/unix_signals.h"
#include "toolkit/error_box.h"
#include "ui/options_dialog.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // Every viewer's connection takes a descriptor; the usual soft limit is far below what
    // the system allows.
    vantelo::raiseOpenFileLimit();
    vantelo::ignoreBrokenPipeSignal();
    QApplication app(argc, argv);
    // The error box carries this title; a display name would also be appended to every
    // window caption, which must read exactly as the program sets it.
    QApplication::setApplicationName(QStringLiteral("Vantelo"));
    vantelo::setErrorSink(vantelo::showErrorBox);
    // Names the desktop entry, so Wayland desktops show the window with its menu icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantelo"));

    using namespace vantelo;
    std::unique_ptr<TForm1> form1;
    bool running = false;
    // A logout or Ctrl+C ends the program the way closing the window does, at any moment:
    // the handling is in place before start-up, which may wait 30 s for the address service
    // or show an error box before the window ever appears.
    // While the loop runs, exit() also ends a modal loop that may be running (the options or
    // the file dialog, an error box) and, unlike quit(), cannot be refused by a window that
    // will not close. Before the loop and after it only an error box can be waiting; it is
    // closed alone, since exit() outside the loop would also end every box shown after it.
    TerminationSignals terminationSignals([&form1, &running] {
        setQuitRequested(true);
        if (running) {
            form1->close();
            QCoreApplication::exit(0);
        } else if (QWidget *box = QApplication::activeModalWidget()) {
            box->close();
        }
    });

    TForm1Environment environment;
    environment.programFile = QApplication::applicationFilePath();
    environment.fileChooser = makeQtFileChooser();
    const std::shared_ptr<ICaptureBackend> capture = makeScreenGrabber();
    environment.screenGrabber = capture;
    environment.shareCatalog = capture;

    form1 = std::make_unique<TForm1>(std::move(environment));
    QApplication::setWindowIcon(form1->windowIcon());
    auto form2 = std::make_unique<TForm2>(form1->optionsHost(), form1->ScreenMode, form1.get());
    form1->setOptionsDialog(form2.get());

    int result = 0;
    if (!quitRequested())
        form1->show();
    // Showing the window runs its resize step, whose page lets queued events run: a stop
    // signal handled there found no loop to end, and must not leave one running for good.
    if (!quitRequested()) {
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
