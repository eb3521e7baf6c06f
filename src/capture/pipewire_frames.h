#pragma once

// The video stream of one screen-capture node, received on the UI thread: PipeWire's loop
// runs through a socket notifier on its descriptor, so every callback comes between two
// events of the Qt loop and nothing is shared with another thread.

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

struct pw_buffer;

namespace vantelo {

class PipeWireFrames final : public QObject {
    Q_OBJECT
public:
    // Connects to the PipeWire remote the portal opened (the descriptor is taken over and
    // closed with this object) and asks for the node's frames in a layout copyVideoFrame
    // reads, at no more frames a second than framesPerSecond, rounded up to a whole number.
    // Error when PipeWire refuses the connection.
    PipeWireFrames(int remoteFd, uint32_t node, double framesPerSecond = 1.0);
    ~PipeWireFrames() override;
    Q_DISABLE_COPY_MOVE(PipeWireFrames)

    bool hasFrame() const;
    // The newest frame that passed its checks, as a picture of its own; null before the
    // first. The frame is copied out of the stream's buffer only here, once per frame.
    QImage lastFrame();
    // Why the stream ended, or empty while it runs.
    const QString &failure() const { return m_failure; }

signals:
    void frameArrived();
    void failed();

private:
    struct Native;
    void connectStream(uint32_t node, uint32_t maxFramesPerSecond);
    void receive();
    void forget(pw_buffer *buffer);
    void fail(const QString &why);
    void dispatch();

    std::unique_ptr<Native> m_native;
    QImage m_copy;
    bool m_copyIsNewest = false;
    QString m_failure;
};

} // namespace vantelo
