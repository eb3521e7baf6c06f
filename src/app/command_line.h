#pragma once

// The few options of the program's command line. Desktop programs answer --help and
// --version without a display; the launcher uses the other two. Anything else on the line is
// left to Qt (-platform, -display, ...) or ignored, as it always was.

#include <QString>
#include <QStringList>

namespace vantelo {

struct CommandLine {
    enum class Action {
        Run,           // start the program
        PrintHelp,     // print helpText() and end
        PrintVersion,  // print versionText() and end
        ShowError,     // show text in an error box and end
        Refuse,        // a mistake on the line: text says which
    };
    Action action = Action::Run;
    // --folder: the folder to serve and keep the settings in, absolute and clean; empty for
    // the program file's own folder.
    QString folder;
    QString text;
};

// Reads the arguments that follow the program's name. The first of --help, -h and --version
// decides; "--" ends the options.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();
QString versionText();

} // namespace vantelo
