#pragma once

// What is published now, and the one way it gets published: the viewer page, the picture
// made from a slide or a capture, and the captures themselves are written into the
// program's folder here, and every picture that lands is announced with its number, so
// that what serves or shows it (the live page, who is watching) can follow.

#include "publish/scale_jpeg.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>

namespace vantelo {

class TJPEGImage;

class Publisher final : public QObject {
    Q_OBJECT
public:
    explicit Publisher(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(Publisher)

    // The folder to publish into, with its trailing separator.
    void setFolder(const QString &folder) { m_folder = folder; }
    const QString &folder() const { return m_folder; }

    // Rewrites the viewer page: it reloads every period ms and shows the picture at
    // width x height. InOutError when it cannot be written.
    void publishPage(uint32_t period, int32_t width, int32_t height);
    // Makes the picture from source at width x height (see scaleJpeg): the picture is
    // written even when the source is faulty, whose fault is raised afterwards.
    void publishPicture(const QString &source, int height, int width);
    // The same for a capture just written to source, from its pixels in memory.
    void publishCapturePicture(const TJPEGImage &capture, const QString &source, int height, int width);
    // Writes a screen capture as capture file number (1 or 2); a capture that cannot be
    // written is not reported, and the file of that number stays as it was.
    void publishCapture(const TJPEGImage &capture, int number);

    // The number of the picture published last: 0 before the first, then one more for each.
    qint64 generation() const { return m_generation; }
    // The file the picture was made from last (a slide, or the capture just written): the
    // full resolution a viewer may zoom into.
    const QString &fullSource() const { return m_fullSource; }
    // The picture's bytes as they were written.
    const QByteArray &pictureBytes() const { return m_pictureBytes; }
    // Whether a file of the folder (a name relative to it) is one of the pictures this
    // program publishes that this run has not written yet: what lies there under such a
    // name is an earlier run's, and not the next audience's to see.
    bool isStalePicture(const QByteArray &relative) const;

signals:
    // A new picture has landed in the folder.
    void picturePublished(qint64 generation);

private:
    void land(ScaledJpeg scaled, const QString &source);

    QString m_folder;
    qint64 m_generation = 0;
    QString m_fullSource;
    QByteArray m_pictureBytes;
    QSet<QByteArray> m_notWrittenYet;   // the names of isStalePicture
};

} // namespace vantelo
