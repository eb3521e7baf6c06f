/*
 * Sets up the surroundings the main window needs in a test: a settings file, an echo service, and
 * fakes for the file dialog and screen capture. Tests write settings and prime the fakes, then
 * call start(), which hands these to the window through its environment. Calls and errors are
 * recorded in public members for later checks. The JPEG helpers at the end write and sample
 * flat-colour files.
 */
#include "support/program_folder.h"

#include "image/jpeg_image.h"
#include "os/errors.h"
#include "os/guard.h"
#include "os/unix_signals.h"

#include <QFile>
#include <QTcpServer>

namespace vantelo::test {

std::optional<QString> FakeFileChooser::choose(const OpenDialogRequest &request)
{
    // Recorded before the queue is looked at, so a request with no prepared answer shows too and
    // counts as cancelled.
    requests << request;
    if (answers.empty())
        return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

QColor FakeScreenGrabber::colourOf(int grab)
{
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    return colours[grab % 4];
}

void FakeScreenGrabber::beginCapture(const CaptureRun &run)
{
    // Refused attempts are counted and recorded as well; only open is left untouched by a refusal.
    ++begins;
    runs << run;
    if (!refusal.isEmpty())
        throw Error(refusal);
    open = true;
}

// Does not advance grabs, so it shows the colour the next grab will return. The default 320x200
// fitted into 100x100 gives 100x62.
QImage FakeScreenGrabber::thumbnail(const ShareTarget &, QSize bounds)
{
    QImage image(size.scaled(bounds, Qt::KeepAspectRatio), QImage::Format_RGB32);
    image.fill(colourOf(grabs));
    return image;
}

QImage FakeScreenGrabber::grab()
{
    // Checked before fail, so an ended share wins when both are set. Neither throw advances the
    // colour sequence.
    if (!shareEnds.isEmpty())
        throw ShareEnded(shareEnds);
    if (fail)
        throw Error(QStringLiteral("The display cannot be captured on this desktop (test)"));
    QImage image(size, QImage::Format_RGB32);
    image.fill(colourOf(grabs++));
    return image;
}

ProgramFolder::ProgramFolder()
{
    // As the program's entry does: a viewer who resets a connection must not end the test.
    ignoreBrokenPipeSignal();
    echo.listen();
    echo.addRoute({"/", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                        "<html><body>Current IP Address: 203.0.113.7</body></html>"});
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), as a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

ProgramFolder::~ProgramFolder()
{
    // The window goes first and the error sink is emptied next, both while the errors list that
    // the window's sink writes to still exists.
    stop();
    setErrorSink({});
}

QString ProgramFolder::path(const QString &name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

// Replaces the whole file. Names are matched in any case but must be followed directly by "=".
// Passing only "port=8080" keeps that port and adds just DNShost.
void ProgramFolder::writeSettings(const QStringList &lines, bool freePort)
{
    QByteArray text = "[Settings]\r\n";
    bool hasHost = false;
    bool hasPort = false;
    for (const QString &line : lines) {
        text += line.toUtf8() + "\r\n";
        hasHost = hasHost || line.startsWith(QStringLiteral("DNShost="), Qt::CaseInsensitive);
        hasPort = hasPort || line.startsWith(QStringLiteral("Port="), Qt::CaseInsensitive);
    }
    if (!hasHost)
        text += "DNShost=" + echoHost().toUtf8() + "\r\n";
    if (freePort && !hasPort)
        text += "Port=0\r\n";
    QFile file(settingsPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

QByteArray ProgramFolder::settingsBytes() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TForm1 &ProgramFolder::start(bool shareCatalog)
{
    // Settings written earlier by the test are kept, so call writeSettings() before start().
    if (!QFile::exists(settingsPath()))
        writeSettings({});
    TForm1Environment environment;
    environment.programFile = path(QStringLiteral("vantelo"));
    environment.fileChooser = chooser;
    environment.screenGrabber = grabber;
    if (shareCatalog)
        environment.shareCatalog = grabber;
    environment.errorSink = [this](const QString &text) { errors << text; };
    // On a second start the new window is built before the old one is destroyed; call stop() first
    // if they must not overlap.
    m_form = std::make_unique<TForm1>(std::move(environment));
    m_form->show();
    return *m_form;
}

void ProgramFolder::stop() { m_form.reset(); }

void writeJpeg(const QString &path, QSize size, QColor colour, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(quality);
    jpeg.Assign(image);
    jpeg.SaveToFile(path);
}

// Exceptions and null images both end as an invalid colour, which similar() never accepts.
QColor centreColour(const QString &path)
{
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        const QImage image = jpeg.decode();
        if (image.isNull())
            return {};
        return image.pixelColor(image.width() / 2, image.height() / 2);
    } catch (...) {
        return {};
    }
}

// The limit is exclusive: a channel difference of 23 passes, 24 does not.
bool similar(QColor a, QColor b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace vantelo::test
