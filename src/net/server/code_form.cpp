/*
 * Builds the HTML page that asks for the code: a fixed head with its styles, then the form, an
 * optional note and the field. The form's target is the one piece of text taken from the caller,
 * and it is escaped.
 */
#include "net/server/code_form.h"

#include <QString>

namespace vantelo {

namespace {

// Large enough to type on a phone held at arm's length, and readable on a projector's
// test screen; the colours of the program's window.
constexpr const char *PAGE_START =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Vantelo</title><style>"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font-family:sans-serif;background:linear-gradient(silver,navy);color:#fff}"
    "form{text-align:center;padding:1.5em;font-size:1.2em}"
    "input{font-size:2em;width:7em;text-align:center;letter-spacing:.1em}"
    "button{font-size:1.2em;margin-top:.5em;padding:.3em 1.5em}"
    ".note{color:#ffd27f;font-weight:bold}"
    "</style></head><body>";

// Returns nothing for None, and codeFormPage() then leaves the note's paragraph out. The seconds
// matter for TooManyTries alone.
QByteArray noteText(CodeFormNote note, qint64 waitSeconds)
{
    switch (note) {
    case CodeFormNote::WrongCode:
        return "That code is not right. Try again:";
    case CodeFormNote::TooManyTries:
        return "Too many wrong codes from this device. Try again in " + QByteArray::number(waitSeconds)
            + (waitSeconds == 1 ? " second." : " seconds.");
    case CodeFormNote::None:
        break;
    }
    return {};
}

} // namespace

QByteArray codeFormPage(const QByteArray &action, CodeFormNote note, bool digitsOnly, qint64 waitSeconds)
{
    QByteArray page = PAGE_START;
    // The escaping is a QString method, hence the way there and back through UTF-8. It covers the
    // double quote, which would otherwise end the attribute.
    page += "<form method=\"post\" action=\"" + QString::fromUtf8(action).toHtmlEscaped().toUtf8() + "\">";
    page += "<p>This presentation asks for a code.<br>Enter the code the presenter gives you:</p>";
    const QByteArray text = noteText(note, waitSeconds);
    if (!text.isEmpty())
        page += "<p class=\"note\">" + text + "</p>";
    // The tag stays open so that the number pad hint can be added as one more attribute. That hint
    // merely suggests a keyboard: letters can still be typed and posted.
    page += "<p><input name=\"code\" aria-label=\"Code\" autocomplete=\"off\" autofocus required";
    if (digitsOnly)
        page += " inputmode=\"numeric\"";
    page += "></p><p><button>Watch</button></p></form></body></html>\n";
    return page;
}

} // namespace vantelo
