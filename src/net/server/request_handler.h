#pragma once

// The one way the web server reaches the program: a connection asks its handler for the
// answer to each complete request. The file handler answers from the served folder; other
// handlers (the live page, a viewer code) wrap it and hand it what they do not answer
// themselves.

#include "net/server/document_folder.h"
#include "net/server/http_answer.h"
#include "net/server/http_request.h"
#include "net/server/viewer_record.h"

namespace vantelo {

// What a connection tells its handler besides the request.
struct RequestContext {
    const DocumentFolder &folder;   // the folder as it was when the connection was accepted
    ConnectionLine line;            // the Connection line an answer that keeps the connection carries
    ViewerRecord &viewer;           // the handlers note here what they answered
    qintptr connection = 0;         // tells connections apart while they are open
    quint16 localPort = 0;          // the port the viewer reached
};

class IRequestHandler {
public:
    virtual ~IRequestHandler() = default;
    // May throw; the connection then answers 503 and closes. Called only for complete
    // requests; refusals of the parser never reach a handler.
    virtual HttpAnswer answer(const HttpRequest &request, RequestContext &context) = 0;
};

} // namespace vantelo
