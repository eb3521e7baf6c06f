#pragma once

// The answers from the served folder, as answerRequest gives them, except for the names the
// program keeps private: those are answered as if they were absent.

#include "net/server/request_handler.h"

#include <QByteArray>

#include <functional>

namespace vantelo {

class FileHandler final : public IRequestHandler {
public:
    // A path below the folder ('/'-separated, as decodeRequestPath gives it) that must not be
    // served; empty: every name in the folder is served.
    using PrivateRule = std::function<bool(const QByteArray &relative)>;

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override;

    void setPrivateRule(PrivateRule rule) { m_private = std::move(rule); }

private:
    PrivateRule m_private;
};

// Whether a path has a file or folder name beginning with "." on its way: the usual mark of
// what is not meant for others (version control, the program's lock and temporary files).
bool hasHiddenName(const QByteArray &relative);

} // namespace vantelo
