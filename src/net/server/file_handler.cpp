/*
 * Decodes the target once and answers hidden or private names with 404 before the folder is
 * touched. Other requests go through answerRequest with that same decoded path. What was shown,
 * page or picture, is then noted in the connection's viewer record.
 */
#include "net/server/file_handler.h"

#include "net/server/content_type.h"
#include "net/server/http_status.h"
#include "net/server/request_path.h"

#include <QDateTime>

namespace vantelo {

namespace {

void noteAnswer(const HttpRequest &request, const HttpAnswer &answer, const RequestPath &path, ViewerRecord &viewer)
{
    viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
    if (answer.status != http_status::OK && answer.status != http_status::PARTIAL_CONTENT
        && answer.status != http_status::NOT_MODIFIED)
        return;
    const QByteArray shown = path.relative.isEmpty() ? QByteArray("/") : '/' + path.relative;
    // The type comes from the path as asked, not from the file opened: the folder itself has no
    // extension, so it counts as a page even when its default document is a picture.
    if (!contentTypeFor(path.relative).startsWith("image/")) {
        if (!request.isHead())
            viewer.page = shown;
        return;
    }
    viewer.picture = shown;
    viewer.pictureGeneration = -1;
    viewer.pictureModifiedMs = answer.modifiedMs;
}

} // namespace

bool hasHiddenName(const QByteArray &relative)
{
    // "a/.git/x" is hidden by the second test, "a.b/c" by neither.
    return relative.startsWith('.') || relative.contains("/.");
}

HttpAnswer FileHandler::answer(const HttpRequest &request, RequestContext &context)
{
    const RequestPath path = decodeRequestPath(request.target);
    if (path.status == RequestPath::Status::Ok && request.method != HTTP_POST
        && (hasHiddenName(path.relative) || (m_private && m_private(path.relative))))
        return answerStatus(http_status::NOT_FOUND, context.line, request.isHead(), path.decoded);
    HttpAnswer answer = answerRequest(request, path, context.folder, context.line);
    noteAnswer(request, answer, path, context.viewer);
    return answer;
}

} // namespace vantelo
