/*
 * Works in a fixed order: pathOfTarget cuts out the raw path, percentDecode turns its escapes into
 * bytes, and only then are the segments split and resolved. So "%3F" stays part of a name, while
 * "%2F" separates folders and "%2E%2E" climbs like "..". The status starts as BadRequest and
 * becomes Ok only once every segment is placed.
 */
#include "net/server/request_path.h"

#include <http_parser.h>

#include <algorithm>

namespace vantelo {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path part of an origin-form ("/a/b?q") or absolute-form ("http://host/a/b?q") target;
// false when the target is neither.
bool pathOfTarget(QByteArrayView target, QByteArrayView &path)
{
    if (target.startsWith('/')) {
        path = target;
    } else {
        http_parser_url url;
        http_parser_url_init(&url);
        if (http_parser_parse_url(target.data(), size_t(target.size()), 0, &url) != 0)
            return false;
        if (!(url.field_set & (1 << UF_PATH))) {
            path = "/";
            return true;
        }
        path = target.sliced(url.field_data[UF_PATH].off, url.field_data[UF_PATH].len);
    }
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == '?' || path[i] == '#') {
            path = path.first(i);
            break;
        }
    }
    return true;
}

bool percentDecode(QByteArrayView text, QByteArray &decoded)
{
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: in "%4" i is 0 and the size 2, so 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so a raw NUL and "%00" are both refused.
        if (c == '\0')
            return false;
        decoded.append(c);
    }
    return true;
}

} // namespace

RequestPath decodeRequestPath(QByteArrayView target)
{
    RequestPath result;
    QByteArrayView path;
    if (!pathOfTarget(target, path) || !percentDecode(path, result.decoded))
        return result;
    if (result.decoded.isEmpty())
        result.decoded = "/";

    const QByteArrayView whole(result.decoded);
    QByteArray &relative = result.relative;
    relative.reserve(whole.size());
    // The bound includes whole.size(): after a trailing "/" one last empty segment is taken and
    // skipped, then start passes the size and the loop ends.
    for (qsizetype start = 0; start <= whole.size();) {
        qsizetype end = whole.indexOf('/', start);
        if (end < 0)
            end = whole.size();
        const QByteArrayView segment = whole.sliced(start, end - start);
        start = end + 1;
        if (segment.isEmpty() || segment == ".")
            continue;
        if (segment == "..") {
            if (relative.isEmpty()) {
                result.status = RequestPath::Status::Outside;
                return result;
            }
            // Drops the last segment: "a/b" is cut at 1 to "a"; "a" has no "/", so max() turns -1
            // into 0 and empties it.
            relative.truncate(std::max<qsizetype>(relative.lastIndexOf('/'), 0));
            continue;
        }
        if (!relative.isEmpty())
            relative.append('/');
        relative.append(segment);
    }
    result.status = RequestPath::Status::Ok;
    return result;
}

} // namespace vantelo
