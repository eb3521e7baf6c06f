#include "net/server/viewer_gate.h"

#include "net/server/code_form.h"
#include "net/server/http_status.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

namespace vantelo {

namespace {

constexpr qsizetype SECRET_SIZE = 32;
constexpr QByteArrayView CODE_FIELD = "code";

// A form field or query part, as browsers encode them.
QByteArray formDecoded(QByteArray text)
{
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

// The parts of text between separators, in order, until found says stop.
template <class Found>
void eachPart(QByteArrayView text, char separator, Found found)
{
    while (true) {
        const qsizetype end = text.indexOf(separator);
        if (found(end < 0 ? text : text.first(end)) || end < 0)
            return;
        text = text.sliced(end + 1);
    }
}

// The decoded name of a field "name=value" and the position of its "=" (-1: none).
QByteArray fieldName(QByteArrayView field, qsizetype &equals)
{
    equals = field.indexOf('=');
    return formDecoded((equals < 0 ? field : field.first(equals)).toByteArray());
}

// The value of the first field named name in "a=1&b=2"; nothing when there is none.
std::optional<QByteArray> fieldValue(QByteArrayView fields, QByteArrayView name)
{
    std::optional<QByteArray> value;
    eachPart(fields, '&', [&](QByteArrayView field) {
        qsizetype equals = -1;
        if (fieldName(field, equals) != name)
            return false;
        value = equals < 0 ? QByteArray() : formDecoded(field.sliced(equals + 1).toByteArray());
        return true;
    });
    return value;
}

// The value of the first cookie named name in a Cookie line ("a=1; b=2").
QByteArrayView cookieValue(QByteArrayView cookies, QByteArrayView name)
{
    QByteArrayView value;
    eachPart(cookies, ';', [&](QByteArrayView cookie) {
        cookie = cookie.trimmed();
        const qsizetype equals = cookie.indexOf('=');
        if (equals < 0 || cookie.first(equals).trimmed() != name)
            return false;
        value = cookie.sliced(equals + 1).trimmed();
        return true;
    });
    return value;
}

// Equal sizes are compared byte by byte to the end, whatever they hold, so that the time
// taken tells nothing of where the first difference lies.
bool sameInConstantTime(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray keyed(QByteArrayView message, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(message.toByteArray(), secret, QCryptographicHash::Sha256);
}

// The code given against the code set, compared by their keyed digests: equal in size
// whatever was given, so neither the code's length nor its first digits show in the time.
bool rightCode(const QByteArray &given, const GateSettings &settings)
{
    return sameInConstantTime(keyed(given, settings.secret), keyed(settings.code, settings.secret));
}

bool holdsCookie(const HttpRequest &request, const GateSettings &settings)
{
    if (request.cookie.isEmpty())
        return false;
    return sameInConstantTime(cookieValue(request.cookie, admissionCookieName(settings.port)), admissionToken(settings));
}

// Bytes that may not stand in a Location line or a URL as they are: controls (which a
// browser drops from a URL, so "/\t/host" would become "//host"), spaces and beyond ASCII.
QByteArray escapedForLocation(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::optional<QByteArray> givenCode(const HttpRequest &request)
{
    std::optional<QByteArray> code;
    if (request.method == HTTP_POST && !request.bodyCut)
        code = fieldValue(request.body, CODE_FIELD);
    if (!code) {
        const qsizetype query = request.target.indexOf('?');
        if (query >= 0)
            code = fieldValue(QByteArrayView(request.target).sliced(query + 1), CODE_FIELD);
    }
    if (code)
        *code = code->trimmed();
    return code;
}

QByteArray targetWithoutCode(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    QByteArray path = escapedForLocation(query < 0 ? QByteArrayView(target) : QByteArrayView(target).first(query));
    // "//host" and "/\host" lead browsers to another host; a target in absolute form (a
    // proxy's "http://host/path") is no path of ours to send back.
    if (!path.startsWith('/') || path.startsWith("//") || path.contains('\\'))
        path = "/";
    if (query < 0)
        return path;
    QByteArray rest;
    eachPart(QByteArrayView(target).sliced(query + 1), '&', [&](QByteArrayView part) {
        qsizetype equals = -1;
        if (!part.isEmpty() && fieldName(part, equals) != CODE_FIELD)
            rest += (rest.isEmpty() ? "" : "&") + escapedForLocation(part);
        return false;
    });
    return rest.isEmpty() ? path : path + '?' + rest;
}

QByteArray admissionCookieName(quint16 port)
{
    return "vantelo-" + QByteArray::number(port);
}

QByteArray admissionToken(const GateSettings &settings)
{
    return keyed("admitted\n" + QByteArray::number(settings.port) + '\n' + settings.code, settings.secret).toHex();
}

QByteArray admissionCookie(const GateSettings &settings)
{
    // No Expires or Max-Age: the cookie ends with the browser's session.
    return admissionCookieName(settings.port) + '=' + admissionToken(settings) + "; Path=/; HttpOnly; SameSite=Strict";
}

QByteArray newGateSecret()
{
    QByteArray secret(SECRET_SIZE, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()), SECRET_SIZE / sizeof(quint32));
    return secret;
}

GateVerdict judgeRequest(const HttpRequest &request, const GateSettings &settings, bool mayTry)
{
    if (settings.code.isEmpty())
        return {};
    if (const std::optional<QByteArray> code = givenCode(request)) {
        // Past its tries, an address's code is not even looked at: a guesser learns nothing.
        const GateVerdict::Kind kind = !mayTry ? GateVerdict::Kind::TooMany
            : rightCode(*code, settings)       ? GateVerdict::Kind::Admit
                                               : GateVerdict::Kind::Wrong;
        return {kind, targetWithoutCode(request.target)};
    }
    if (holdsCookie(request, settings))
        return {};
    return {GateVerdict::Kind::Form, targetWithoutCode(request.target)};
}

ViewerGate::ViewerGate(std::shared_ptr<IRequestHandler> next, TryRule rule, QByteArray secret)
    : m_next(std::move(next)), m_secret(std::move(secret)), m_tries(rule)
{
}

void ViewerGate::setCode(const QString &code)
{
    const QByteArray bytes = code.toUtf8();
    if (bytes == m_code)
        return;
    m_code = bytes;
    m_digitsOnly = !m_code.isEmpty() && std::all_of(m_code.begin(), m_code.end(), [](char c) { return c >= '0' && c <= '9'; });
    m_tries.forget();
}

HttpAnswer ViewerGate::answer(const HttpRequest &request, RequestContext &context)
{
    if (m_code.isEmpty())
        return m_next->answer(request, context);
    const qint64 nowMs = monotonicMs();
    const GateSettings settings {m_code, m_secret, context.localPort};
    const GateVerdict verdict = judgeRequest(request, settings, m_tries.mayTry(context.viewer.peer, nowMs));
    switch (verdict.kind) {
    case GateVerdict::Kind::Open: {
        context.viewer.admitted = true;
        HttpAnswer answer = m_next->answer(request, context);
        // A cache between the viewers and here (a proxy) must not hand what one admitted
        // viewer got to anyone who asks it.
        if (!answer.head.contains("\r\nCache-Control:"))
            addHeaderLines(answer, "Cache-Control: private\r\n");
        return answer;
    }
    case GateVerdict::Kind::Admit:
        context.viewer.admitted = true;
        context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
        return answerStatus(http_status::SEE_OTHER, context.line, request.isHead(), verdict.location,
                            "Location: " + verdict.location + "\r\nSet-Cookie: " + admissionCookie(settings)
                                + "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n");
    case GateVerdict::Kind::Form:
    case GateVerdict::Kind::Wrong:
    case GateVerdict::Kind::TooMany:
        break;
    }
    return answerForm(request, context, verdict, nowMs);
}

HttpAnswer ViewerGate::answerForm(const HttpRequest &request, RequestContext &context, const GateVerdict &verdict,
                                  qint64 nowMs)
{
    context.viewer.admitted = false;
    context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
    int status = http_status::FORBIDDEN;
    CodeFormNote note = CodeFormNote::None;
    QByteArray lines(CODE_FORM_LINES.data(), CODE_FORM_LINES.size());
    qint64 waitSeconds = 0;
    if (verdict.kind == GateVerdict::Kind::Wrong) {
        note = CodeFormNote::WrongCode;
        m_tries.noteWrong(context.viewer.peer, nowMs);
    } else if (verdict.kind == GateVerdict::Kind::TooMany) {
        status = http_status::TOO_MANY_REQUESTS;
        note = CodeFormNote::TooManyTries;
        waitSeconds = (m_tries.waitMs(context.viewer.peer, nowMs) + 999) / 1000;
        lines += "Retry-After: " + QByteArray::number(waitSeconds) + "\r\n";
    }
    HttpAnswer answer = answerBytes(status, "text/html; charset=utf-8",
                                    codeFormPage(verdict.location, note, m_digitsOnly, waitSeconds), context.line,
                                    request.isHead(), lines);
    if (verdict.kind == GateVerdict::Kind::Wrong)
        answer.delayMs = m_tries.rule().delayMs;
    return answer;
}

} // namespace vantelo
