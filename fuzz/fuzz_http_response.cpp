// Feeds arbitrary bytes as an address-echo service's answer through the client's response
// reader, once whole and once in pieces, as the socket may hand them over.
//
// The first byte chooses the body limit (its low two bits) and the size of the pieces (the
// rest); the remaining bytes are the answer.
//
// Findings: a crash or sanitizer report, a body longer than the limit, or any difference
// between the whole and the cut reading: of a good answer its status, reason, Location, body
// and completion, of a failed one the failure.

#include "net/address/http_response_reader.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype BODY_LIMITS[] = {0, 1, 16, 64 * 1024};

struct Reading {
    int status;
    QString reason;
    QByteArray location;
    QByteArray body;
    bool headersComplete;
    bool messageComplete;
    QString error;

    bool operator==(const Reading &) const = default;
};

Reading read(const QByteArray &answer, qsizetype limit, qsizetype piece)
{
    vantelo::THttpResponseReader reader(limit);
    for (qsizetype at = 0; at < answer.size(); at += piece)
        reader.feed(answer.constData() + at, std::min(piece, answer.size() - at));
    reader.finish();
    // A second close changes nothing.
    reader.finish();
    if (reader.body().size() > limit) {
        std::fprintf(stderr, "fuzz_http_response: body of %lld bytes past the limit of %lld\n",
                     static_cast<long long>(reader.body().size()), static_cast<long long>(limit));
        std::abort();
    }
    // Of an answer that failed only the failure is used; what its pieces had delivered
    // before the fault depends on where they were cut.
    if (reader.failed())
        return {reader.statusCode(), {}, {}, {}, reader.headersComplete(), false, reader.errorText()};
    return {reader.statusCode(), reader.reasonPhrase(), reader.location(), reader.body(),
            reader.headersComplete(), reader.messageComplete(), reader.errorText()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype limit = BODY_LIMITS[data[0] & 3];
    const qsizetype piece = (data[0] >> 2) + 1;
    const QByteArray answer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Reading whole = read(answer, limit, std::max<qsizetype>(answer.size(), 1));
    const Reading cut = read(answer, limit, piece);
    if (!(whole == cut)) {
        std::fprintf(stderr, "fuzz_http_response: read whole: %d \"%s\" %s; in pieces of %lld: %d \"%s\" %s\n",
                     whole.status, qPrintable(whole.error), whole.messageComplete ? "complete" : "open",
                     static_cast<long long>(piece), cut.status, qPrintable(cut.error),
                     cut.messageComplete ? "complete" : "open");
        std::abort();
    }
    return 0;
}
