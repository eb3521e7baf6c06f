// Program entry: the main window, then the options dialog, then the event loop.

#include "app/slide.h"
#include "platform/open_file_limit.h"
#include "platform/unix_signals.h"
#include "ui/about.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // Every viewer's connection takes a descriptor; the usual soft limit is far below what
    // the system allows.
    vantelo::raiseOpenFileLimit();
    QApplication app(argc, argv);
    // The error box carries this title; a display name would also be appended to every
    // window caption, which must read exactly as the program sets it.
    QApplication::setApplicationName(QStringLiteral("Vantelo"));

    using namespace vantelo;
    TForm1Environment environment;
    environment.programFile = QApplication::applicationFilePath();
    environment.fileChooser = makeQtFileChooser();
    environment.screenGrabber = makeQtScreenGrabber();

    auto form1 = std::make_unique<TForm1>(std::move(environment));
    QApplication::setWindowIcon(form1->windowIcon());
    auto form2 = std::make_unique<TForm2>(form1->optionsHost(), form1->ScreenMode, form1.get());
    form1->setOptionsDialog(form2.get());

    // A logout or Ctrl+C ends the program the way closing the window does.
    // exit() also ends a modal loop that may be running (the options or the file dialog,
    // an error box) and, unlike quit(), cannot be refused by a window that will not close.
    // Once the loop has ended, a further signal only ends the loop of an error box that
    // shut-down may be showing.
    bool running = true;
    TerminationSignals terminationSignals([&form1, &running] {
        if (running)
            form1->close();
        QCoreApplication::exit(0);
    });

    form1->show();
    const int result = QApplication::exec();
    running = false;

    form1->setOptionsDialog(nullptr);
    form2.reset();
    form1.reset();
    return result;
}
