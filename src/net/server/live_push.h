#pragma once

// Tells a push server (nginx's push module, which holds the event streams of a large
// audience) of each new generation: one HTTP POST of the number to a URL, in the background,
// never more than one at a time and never longer than a bound. A generation published while
// one is on its way is posted after it, skipping any it has overtaken.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <http_parser.h>

#include <chrono>

class QTcpSocket;

namespace vantelo {

class LivePush final : public QObject {
    Q_OBJECT
public:
    explicit LivePush(QObject *parent = nullptr);
    ~LivePush() override;
    Q_DISABLE_COPY_MOVE(LivePush)

    // Empty: nothing is posted. Raises Error naming the text when it is not an http:// URL
    // with a host; the push then stays off.
    void setUrl(const QString &url);
    bool isOn() const { return m_url.isValid(); }
    // Longest time one post may take, from its start to the answer's status line.
    std::chrono::milliseconds timeout {2000};

    void publish(qint64 generation);

signals:
    // One post has ended: status is the answer's, 0 when none came in time.
    void posted(qint64 generation, int status);

private:
    void postNext();
    void finish(int status);
    void onReadyRead();
    static int onHeadersComplete(http_parser *parser);

    QUrl m_url;
    QTcpSocket *m_socket = nullptr;
    QTimer m_deadline;
    http_parser m_parser {};
    http_parser_settings m_callbacks {};
    qint64 m_posting = 0;     // the generation on its way; 0: none
    qint64 m_waiting = 0;     // the newest one published since; 0: none
    int m_status = 0;
};

} // namespace vantelo
