#pragma once

#include "app/slide.h"
#include "capture/capture_backend.h"
#include "support/fake_echo_server.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace vantelo::test {

// Answers the open-file dialog from a queue: a path, or nothing for "cancelled".
class FakeFileChooser final : public IFileChooser {
public:
    std::deque<std::optional<QString>> answers;
    QList<OpenDialogRequest> requests;
    std::optional<QString> choose(const OpenDialogRequest &request) override;
};

// A display of a given size whose every capture is one flat colour, changing per capture.
// It records whether a run of captures is open, as a desktop that shares on request would,
// and what each run was asked to share; it lists the monitors and windows it is given.
class FakeScreenGrabber final : public ICaptureBackend {
public:
    QSize size{320, 200};
    bool fail = false;
    QString refusal;              // beginCapture fails with this text when set
    QString shareEnds;            // grab ends the share with this text when set
    int grabs = 0;
    int begins = 0;
    bool open = false;
    QList<CaptureRun> runs;
    bool asks = false;
    QList<MonitorChoice> monitorList;
    QList<WindowChoice> windowList;

    void beginCapture(const CaptureRun &run) override;
    void endCapture() override { open = false; }
    QImage grab() override;
    bool desktopAsks() override { return asks; }
    QList<MonitorChoice> monitors() override { return monitorList; }
    QList<WindowChoice> windows() override { return windowList; }
    QImage thumbnail(const ShareTarget &target, QSize bounds) override;
    static QColor colourOf(int grab);
};

// A temporary program folder with its settings file, an address-echo service, and the
// main window built over them; errors shown are recorded instead of boxed.
class ProgramFolder final {
public:
    ProgramFolder();
    ~ProgramFolder();

    QString path(const QString &name = QString()) const;
    QString settingsPath() const { return path(QStringLiteral("vantelo.ini")); }
    // Writes the settings file: "[Settings]" and the given lines; DNShost is added
    // (pointing at the fake echo service) unless one of the lines names it, and so is
    // "Port=0" (a free port, so tests never collide) when wanted and not named.
    void writeSettings(const QStringList &lines, bool freePort = true);
    QByteArray settingsBytes() const;

    // With shareCatalog, the window also lists what the grabber offers to share (a capture
    // page in its options dialog).
    TForm1 &start(bool shareCatalog = false);
    // Ends the window: runs its destruction step.
    void stop();
    TForm1 *form() const { return m_form.get(); }

    QStringList errors;
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    std::shared_ptr<FakeScreenGrabber> grabber = std::make_shared<FakeScreenGrabber>();
    TFakeEchoServer echo;
    QString echoHost() const { return QStringLiteral("127.0.0.1:%1").arg(echo.port()); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TForm1> m_form;
};

// A port on 127.0.0.1 on which nothing listens (taken and given back at once).
quint16 closedPort();

// A baseline JPEG of one flat colour, written with the program's own encoder.
void writeJpeg(const QString &path, QSize size, QColor colour, int quality = 90);

// The colour at the centre of a JPEG file, or an invalid colour when it does not decode.
QColor centreColour(const QString &path);

// Close enough for JPEG round trips of flat colours.
bool similar(QColor a, QColor b);

} // namespace vantelo::test
