#pragma once

// The viewer code, in front of every other handler. Without a code set it hands every
// request on untouched. With one, every path needs it: a viewer who has given the code holds
// a cookie (for the browser's session only) and is handed on; anyone else meets a form that
// asks for it. The code comes from that form or once from "?code=" in the address (what the
// join window's QR code carries), and is swapped at once for the cookie by a redirect that
// leaves it out, so it stays in no history, bookmark or Referer. Wrong codes are slowed and
// limited per address (CodeTries).
//
// The cookie is no copy of the code: it is derived from the code, the port and a secret of
// this run, so a cookie another program, another port or an earlier run set does not admit,
// and a new code ends every cookie at once.

#include "net/server/code_tries.h"
#include "net/server/request_handler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace vantelo {

struct GateSettings {
    QByteArray code;     // empty: the gate is open
    QByteArray secret;   // this run's
    quint16 port = 0;    // the port the viewer reached
};

struct GateVerdict {
    enum class Kind {
        Open,       // handed on: no code is set, or the viewer holds this run's cookie for it
        Form,       // no code given: the form that asks for it
        Admit,      // the right code: the cookie, and on to location
        Wrong,      // a wrong code: the form again, late
        TooMany,    // a code from an address that has no tries left: refused, not looked at
    };
    Kind kind = Kind::Open;
    // Where the form posts to and Admit leads: the target without its code.
    QByteArray location;

    friend bool operator==(const GateVerdict &, const GateVerdict &) = default;
};

// What the gate does with a request. mayTry: whether the address may have a code looked at now.
GateVerdict judgeRequest(const HttpRequest &request, const GateSettings &settings, bool mayTry);

// The code a request gives: the field "code" of a posted form, else the first "code" in
// the query; percent-decoded, spaces around it dropped.
std::optional<QByteArray> givenCode(const HttpRequest &request);

// The target without any "code" in its query, as a path of this server that is safe to send
// back in a Location line: never another host, no byte that could end the line.
QByteArray targetWithoutCode(const QByteArray &target);

// The cookie's name for a port: browsers keep cookies per host, not per port.
QByteArray admissionCookieName(quint16 port);
// The cookie's value for these settings.
QByteArray admissionToken(const GateSettings &settings);
// The Set-Cookie line's value: the cookie for the browser's session, for every path, sent
// only by this site's own pages and never readable by a script.
QByteArray admissionCookie(const GateSettings &settings);

// A secret for one run, from the system's cryptographic source.
QByteArray newGateSecret();

class ViewerGate final : public IRequestHandler {
public:
    explicit ViewerGate(std::shared_ptr<IRequestHandler> next, TryRule rule = {}, QByteArray secret = newGateSecret());
    Q_DISABLE_COPY_MOVE(ViewerGate)

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override;

    // Empty: no code, every request handed on as it is. A new code ends every cookie given
    // for the old one; the connections of viewers admitted by it are the caller's to close
    // (THttpServer::closeIf), since a stream already open never asks again.
    void setCode(const QString &code);
    bool isOn() const { return !m_code.isEmpty(); }
    // Who answers what the gate lets through.
    void setNext(std::shared_ptr<IRequestHandler> next) { m_next = std::move(next); }
    const std::shared_ptr<IRequestHandler> &next() const { return m_next; }

private:
    HttpAnswer answerForm(const HttpRequest &request, RequestContext &context, const GateVerdict &verdict, qint64 nowMs);

    std::shared_ptr<IRequestHandler> m_next;
    QByteArray m_code;
    QByteArray m_secret;
    bool m_digitsOnly = false;
    CodeTries m_tries;
};

} // namespace vantelo
