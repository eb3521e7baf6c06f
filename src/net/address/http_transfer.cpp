/*
 * Performs one HTTP GET over a plain TCP socket and keeps its caller waiting, dispatching the
 * thread's events, until an outcome is set. run() checks the address and calls open(); from then
 * on the socket's signals drive the work, and the bytes that arrive go to the response reader.
 * evaluate() then decides from the reader's state whether to fail, follow a redirection, end the
 * answer or wait for more. Failures go through fail() and a good answer through endAnswer(); both
 * meet in finish(), which sets m_done, and the first outcome stands.
 */
#include "net/address/http_transfer.h"

#include "os/errors.h"
#include "os/quit_request.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace vantelo {

namespace {

// How often the wait looks for work even when nothing happens.
constexpr std::chrono::milliseconds HEARTBEAT{1000};

// Statuses such as 300 and 304 are not in the list, so they are treated as ordinary answers.
bool isRelocation(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isSuccess(int status)
{
    // 401 and 407 pass, so their body reaches the caller, while 404 becomes a failure. A 302 that
    // is not followed passes as well, being below 400.
    return status < 400 || status == 401 || status == 407;
}

bool isHttpUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty();
}

// The system error number behind a socket failure where Qt's kind pins it down; otherwise
// Qt's own code for the kind, so that the number still tells the kinds apart.
int socketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    default:
        return static_cast<int>(error);
    }
}

QString stepName(int step)
{
    // The order must match the enumerators of Step, whose value is the index: Step::Send is 1 and
    // gives "send". There is no bounds check, so a new step needs a name here.
    static const char *const names[] = {"connect", "send", "receive"};
    return QString::fromLatin1(names[step]);
}

template <class E>
std::exception_ptr failureOf(E error)
{
    // The exception is stored under its static type E, so whoever rethrows failure() gets a
    // SocketError or an Error as it was made here.
    return std::make_exception_ptr(std::move(error));
}

} // namespace

THttpTransfer::THttpTransfer(THttpRequestOptions options) : m_options(std::move(options))
{
    m_idle.setSingleShot(true);
    // The timer is also the context object, so the connection ends with the timer and the lambda
    // cannot run on a destroyed transfer.
    QObject::connect(&m_idle, &QTimer::timeout, &m_idle, [this] { onTimeout(); });
    // The heartbeat needs no handler: its ticks alone wake the wait.
    m_heartbeat.setInterval(HEARTBEAT);
}

THttpTransfer::~THttpTransfer()
{
    // Cuts the signals of a socket still open before the members go, so that closing it cannot
    // call back into a half-destroyed object.
    retireSocket();
}

void THttpTransfer::run(const QString &url)
{
    if (!QAbstractEventDispatcher::instance()) {
        // Without a dispatcher the wait below would spin instead of sleeping.
        fail(failureOf(Error(QStringLiteral("HTTP request without an event loop on this thread"))));
        return;
    }
    const QUrl target(url);
    if (!isHttpUrl(target)) {
        fail(failureOf(Error(QStringLiteral("Cannot request \"%1\": not an http:// address").arg(url))));
        return;
    }
    // The ticks bound the sleep in processEvents(), so quitRequested() is polled about once a
    // second even on a silent connection.
    m_heartbeat.start();
    open(target);
    // m_done may already be set here if open() failed at once. Otherwise a handler dispatched
    // below sets it, and cancel() may be called from one as well.
    while (!m_done) {
        if (quitRequested()) {
            // A stop signal must not wait for a silent service.
            fail(failureOf(Error(QStringLiteral("The request was given up: the program is ending"))));
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_heartbeat.stop();
}

void THttpTransfer::cancel()
{
    // Once there is an outcome, a late cancel() changes nothing and cancelled() stays false.
    if (m_done)
        return;
    m_cancelled = true;
    fail(failureOf(Error(QStringLiteral("The request was cancelled"))));
}

void THttpTransfer::open(const QUrl &url)
{
    // Serves both the first address and each redirection. The socket and the reader are new each
    // time, so nothing of the previous answer carries over, but m_relocations is kept, so its
    // limit covers the whole chain.
    retireSocket();
    m_url = url;
    m_reader = std::make_unique<THttpResponseReader>(m_options.maxBodySize);
    m_step = Step::Connect;
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    // The captured pointer serves for comparison in isCurrent(): after a redirection m_socket is
    // another object, and after the end m_done is set, so a late call from an old socket is
    // dropped.
    QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket] {
        if (isCurrent(socket))
            onConnected();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
        if (isCurrent(socket))
            onBytesWritten();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (isCurrent(socket))
            onReadyRead();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this, socket](QAbstractSocket::SocketError error) {
                         if (isCurrent(socket))
                             onSocketError(error);
                     });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        if (isCurrent(socket))
            onClosed();
    });
    // The countdown starts before the connection does, so looking up the name and connecting fall
    // under the time limit too.
    trafficSeen();
    // A refusal can be reported from inside connectToHost(); nothing may follow it here.
    socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)), QIODevice::ReadWrite,
                          QAbstractSocket::IPv4Protocol);
}

QByteArray THttpTransfer::requestBytes() const
{
    QByteArray path = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    // A host with colons is an IPv6 literal. Without the brackets its last group could be taken
    // for the port.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = m_url.port(80);
    if (port != 80)
        host += ':' + QByteArray::number(port);

    QByteArray request = "GET " + path + " HTTP/" + m_options.version.toLatin1() + "\r\n";
    request += "Host: " + host + "\r\n";
    if (!m_options.agent.isEmpty())
        request += "User-Agent: " + m_options.agent.toLatin1() + "\r\n";
    if (!m_options.accept.isEmpty())
        request += "Accept: " + m_options.accept.toLatin1() + "\r\n";
    // An HTTP/1.0 server closes after its answer anyway; a later version has to be told to.
    if (m_options.version != QLatin1String("1.0"))
        request += "Connection: close\r\n";
    request += "\r\n";
    return request;
}

void THttpTransfer::onConnected()
{
    trafficSeen();
    m_step = Step::Send;
    m_socket->write(requestBytes());
}

void THttpTransfer::onBytesWritten()
{
    // The signal may come several times for one request, so the step moves on only when the
    // socket's buffer is empty. The step is used for the wording of a socket error.
    trafficSeen();
    if (m_socket->bytesToWrite() == 0)
        m_step = Step::Receive;
}

void THttpTransfer::onReadyRead()
{
    trafficSeen();
    m_reader->feed(m_socket->readAll());
    evaluate();
}

void THttpTransfer::onSocketError(QAbstractSocket::SocketError error)
{
    // A close by the server can be the regular end of an answer, so onClosed() judges it by what
    // has arrived.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    if (error == QAbstractSocket::HostNotFoundError) {
        fail(failureOf(Error(QStringLiteral("Host name \"%1\" not resolved").arg(m_url.host()))));
        return;
    }
    // A refused connection, for instance, is reported with ECONNREFUSED and the step "connect".
    fail(failureOf(SocketError(m_socket->errorString(), socketErrorNumber(error),
                               stepName(static_cast<int>(m_step)))));
}

void THttpTransfer::onClosed()
{
    // Whatever arrived just before the close is still in the socket's buffer.
    m_reader->feed(m_socket->readAll());
    evaluate();
    if (m_done)
        return;
    m_reader->finish();
    evaluate();
    if (!m_done)
        fail(failureOf(Error(QStringLiteral("The connection was closed before the answer ended"))));
}

void THttpTransfer::onTimeout()
{
    if (!m_done)
        fail(failureOf(Error(QStringLiteral("Request aborted on time-out"))));
}

void THttpTransfer::evaluate()
{
    if (m_done)
        return;
    if (m_reader->failed()) {
        fail(failureOf(Error(m_reader->errorText())));
        return;
    }
    // Called after each feed, so returning without a decision simply means waiting for more bytes.
    // A redirection status without a Location is not followed and must complete like an ordinary
    // answer.
    if (!m_reader->headersComplete())
        return;
    // A redirection's own body is of no interest: leave as soon as its headers are in.
    if (m_options.followRelocation && isRelocation(m_reader->statusCode())
        && !m_reader->location().isEmpty()) {
        followRelocation();
        return;
    }
    if (m_reader->messageComplete())
        endAnswer();
}

void THttpTransfer::followRelocation()
{
    const QByteArray location = m_reader->location();
    // With a limit of 5, five redirections are followed and the sixth fails; a limit of 0 refuses
    // the first.
    if (m_relocations >= m_options.maxRelocations) {
        fail(failureOf(Error(QStringLiteral("Too many redirections (more than %1)").arg(m_options.maxRelocations))));
        return;
    }
    ++m_relocations;
    const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
    if (!isHttpUrl(next)) {
        fail(failureOf(Error(QStringLiteral("Redirection to \"%1\" cannot be followed: not an http:// address")
                                 .arg(QString::fromLatin1(location)))));
        return;
    }
    open(next);
}

void THttpTransfer::endAnswer()
{
    // Status and reason are stored before the check, so they can be read beside a failure. The
    // body is kept for a success alone.
    m_statusCode = m_reader->statusCode();
    m_reasonPhrase = m_reader->reasonPhrase();
    if (!isSuccess(m_statusCode)) {
        // A status line without a reason phrase would leave an empty error text.
        const QString reason = m_reasonPhrase.trimmed().isEmpty()
            ? QStringLiteral("HTTP error %1").arg(m_statusCode)
            : m_reasonPhrase;
        fail(failureOf(Error(reason)));
        return;
    }
    m_body = m_reader->body();
    finish();
}

void THttpTransfer::fail(std::exception_ptr failure)
{
    // A later failure must not replace the first, for example a socket error that follows a
    // cancel().
    if (m_done)
        return;
    m_failure = std::move(failure);
    finish();
}

void THttpTransfer::finish()
{
    // Set first, so that isCurrent() already turns away whatever the socket might signal while it
    // is being shut down.
    m_done = true;
    m_idle.stop();
    m_heartbeat.stop();
    retireSocket();
}

void THttpTransfer::retireSocket()
{
    if (!m_socket)
        return;
    // The signals are cut before abort(), which would otherwise report the disconnection to the
    // handlers. Moving the pointer leaves m_socket null, so a second call returns at once.
    m_socket->disconnect();
    m_socket->abort();
    m_retired.push_back(std::move(m_socket));
}

void THttpTransfer::trafficSeen()
{
    // QTimer counts in int milliseconds; a longer limit is as good as none.
    constexpr std::chrono::milliseconds longest{std::numeric_limits<int>::max()};
    // Each call restarts the countdown, so the limit is on silence, not on the total: with 30
    // seconds, an answer that sends something every 20 goes on. Zero or a negative value means no
    // limit.
    if (m_options.timeout.count() > 0)
        m_idle.start(std::min(m_options.timeout, longest));
}

} // namespace vantelo
