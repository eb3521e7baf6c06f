#pragma once

// A small synchronous HTTP/1.0 client for one GET at a time, the way the address lookup at
// start-up uses it: the caller sets the fields, calls Get() and gets the body or an error.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

namespace vantelo {

class THttpTransfer;

class THttpCli final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THttpCli)
public:
    explicit THttpCli(QObject *parent = nullptr);
    ~THttpCli() override;

    // "http://" + host[:port][/path]; the path "/" when it has none.
    QString URL;
    QString RequestVer = QStringLiteral("1.0");
    QString Agent = QStringLiteral("Mozilla/4.0");
    QString Accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    bool FollowRelocation = true;
    int LocationChangeMaxCount = 5;
    // Longest stretch without any traffic before the request is given up; every piece of
    // traffic starts it anew. Zero or less waits without limit.
    std::chrono::milliseconds Timeout{30000};
    // Body bytes kept; more is read and dropped.
    qsizetype MaxBodySize = 64 * 1024;
    // Receives the body of a successful answer (appended). Not owned.
    QByteArray *RcvdStream = nullptr;

    // Runs the request while the thread's events keep being dispatched (sockets and timers of
    // this thread stay alive meanwhile) and returns once it has succeeded: a status below 400,
    // or 401 or 407. Throws vantelo::Error with the reason otherwise. Not re-entrant: a second
    // Get() on the same object while one runs fails at once.
    void Get();

    // Of the last answer received (the final one after redirections); 0 and empty before.
    int StatusCode() const { return m_statusCode; }
    QString ReasonPhrase() const { return m_reasonPhrase; }

private:
    int m_statusCode = 0;
    QString m_reasonPhrase;
    // The transfer a running Get() waits on, so that destroying this object can end it.
    THttpTransfer *m_running = nullptr;
};

} // namespace vantelo
