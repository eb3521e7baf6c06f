/*
 * Reads the arguments once, from left to right, into a single CommandLine. Help, version and a
 * mistake return on the spot, so the first of them decides; --folder and --show-error only fill in
 * the result and let the reading go on, so both can stand on one line and a later value replaces
 * an earlier one.
 */
#include "app/command_line.h"

#include "ui/program_version.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace vantelo {

namespace {

const QString FOLDER_OPTION = QStringLiteral("--folder");
const QString SHOW_ERROR_OPTION = QStringLiteral("--show-error");

CommandLine refusal(const QString &text)
{
    return CommandLine{CommandLine::Action::Refuse, {}, text};
}

// The value of an option given as "--name=value" or as "--name value"; advances i past it.
std::optional<QString> optionValue(const QStringList &arguments, qsizetype &i, const QString &name)
{
    const QString &argument = arguments[i];
    // "--folder=/srv" gives "/srv". "--folder=" gives an empty string, which still counts as a
    // value, so the caller can refuse it.
    if (argument.startsWith(name + u'='))
        return argument.mid(name.size() + 1);
    if (argument != name)
        return std::nullopt;
    // The option stands last with nothing after it: an empty value, since nullopt would make the
    // caller pass over the option in silence.
    if (i + 1 >= arguments.size())
        return QString();
    // The next argument is taken whatever it looks like: in "--folder --help" the folder is
    // "--help". Moving i keeps the loop from reading it as an option too.
    return arguments[++i];
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLine{CommandLine::Action::PrintHelp, {}, {}};
        if (argument == QLatin1String("--version"))
            return CommandLine{CommandLine::Action::PrintVersion, {}, {}};
        if (const auto folder = optionValue(arguments, i, FOLDER_OPTION)) {
            if (folder->isEmpty())
                return refusal(QStringLiteral("option '%1' needs a folder").arg(FOLDER_OPTION));
            const QFileInfo info(*folder);
            if (!info.isDir())
                return refusal(QStringLiteral("'%1' is no folder").arg(*folder));
            // A relative folder is resolved against the current directory: from /home,
            // "a/../pics/" becomes "/home/pics".
            line.folder = QDir::cleanPath(info.absoluteFilePath());
        } else if (const auto text = optionValue(arguments, i, SHOW_ERROR_OPTION)) {
            if (text->isEmpty())
                return refusal(QStringLiteral("option '%1' needs a text").arg(SHOW_ERROR_OPTION));
            line.action = CommandLine::Action::ShowError;
            line.text = *text;
        }
    }
    return line;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: vantelo [--folder FOLDER]\n"
        "Shows slides or the screen to an audience that follows in web browsers.\n"
        "The program serves its own folder and keeps its settings there.\n"
        "\n"
        "  --folder FOLDER     serve FOLDER and keep the settings there instead\n"
        "  --show-error TEXT   show TEXT in an error box and end (for launchers)\n"
        "  -h, --help          print this help and end\n"
        "  --version           print the version and end\n"
        "\n"
        "See vantelo(1) for more.\n");
}

QString versionText()
{
    return QStringLiteral("vantelo %1\n"
                          "Copyright (c) 2026 The Vantelo developers\n"
                          "Licensed under the MIT licence.\n")
        .arg(programVersion());
}

} // namespace vantelo
