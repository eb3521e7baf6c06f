// Plays many live viewers against a server on 127.0.0.1, each as the live page is: an event
// stream, and on each event a fetch of that generation's picture on a kept-alive connection
// of its own. Bounded in count and time; one thread, epoll.
//
//   bench_live_viewers measure CONTROL_PORT EVENTS_PORT VIEWERS FETCHERS GENERATIONS
//       Opens VIEWERS event streams on EVENTS_PORT; the first FETCHERS of them fetch each
//       picture from EVENTS_PORT as well. Then GENERATIONS times: POST /publish to the
//       benchmark server on CONTROL_PORT (which answers the time it published), and wait
//       until every viewer has the event and every fetcher the whole picture (at most 10 s).
//       Prints, per generation, the time from publishing to the last event and to the last
//       picture held, then the percentiles over all generations and over all viewers.
//   bench_live_viewers hold EVENTS_PORT VIEWERS SECONDS
//       Opens VIEWERS event streams, waits until each has its first event, then holds them
//       SECONDS seconds and prints "held N".

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::system_clock;

// Wall-clock nanoseconds since 1970, because they are compared with the publishing time the server
// process answers; a steady clock would give no such shared origin.
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Returns a connected, non-blocking socket that the caller must close, or -1. The connect itself
// runs while the socket still blocks, so it has finished or failed on return and no half-open
// state needs handling.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(uint16_t(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Sends the whole string even on a non-blocking socket, trying again at once while the send buffer
// is full, so the event loop stands still meanwhile. MSG_NOSIGNAL turns a connection closed by the
// peer into a false return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return true;
}

// One blocking request on a new connection; the answer's body.
std::string request(int port, const std::string &bytes)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    sendAll(fd, bytes);
    std::string answer;
    char block[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0)
            break;
        answer.append(block, size_t(n));
        // Stops once the announced body is in, as a kept-alive connection may stay open: with the
        // blank line at 80 and a length of 19, 80 + 4 + 19 = 103 bytes are enough. Without a
        // Content-Length it reads until the server closes.
        const size_t end = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos
            && answer.size() >= end + 4 + std::strtoull(answer.c_str() + length + 16, nullptr, 10))
            break;
    }
    ::close(fd);
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// One simulated browser: an event stream, and for a fetcher a second connection for pictures. A
// generation counts as held only once its body has been read to the end.
struct Viewer {
    int events = -1;
    int picture = -1;
    std::string eventInput;
    long long generation = 0;     // the last event's
    long long eventAt = 0;
    // The picture connection.
    long long fetching = 0;       // the generation asked for; 0: none
    long long wanted = 0;         // asked for while another was on its way
    std::string head;
    long long bodyLeft = -1;      // -1: reading the head
    long long held = 0;           // the generation whose picture this viewer holds
    long long heldAt = 0;
};

// Level-triggered epoll: bytes left after a single recv are reported again at the next wait, so a
// handler need not drain its socket.
struct Poller {
    int fd = ::epoll_create1(EPOLL_CLOEXEC);
    void add(int socket, uint64_t tag)
    {
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = tag;
        ::epoll_ctl(fd, EPOLL_CTL_ADD, socket, &event);
    }
};

class Audience {
public:
    // Connects every stream before returning and ends the process if one cannot connect. The
    // vector gets its full size here and is not resized later, which keeps references into it
    // valid.
    Audience(int port, int viewers, int fetchers) : m_port(port), m_viewers(size_t(viewers)), m_fetchers(fetchers)
    {
        for (int i = 0; i < viewers; ++i) {
            Viewer &v = m_viewers[size_t(i)];
            v.events = connectTo(port);
            if (v.events < 0) {
                std::fprintf(stderr, "could not open viewer %d: %s\n", i, std::strerror(errno));
                std::exit(1);
            }
            sendAll(v.events, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
            // The tag carries the viewer's index and, in its lowest bit, which connection: viewer
            // 5 has 10 for events and 11 for pictures. onReady() shifts it back.
            m_poller.add(v.events, uint64_t(i) << 1);
            if (i < fetchers)
                openPicture(i);
        }
    }

    // Runs the loop until done() or the deadline; false at the deadline.
    template <class Done>
    bool runUntil(Done done, long long deadlineNs)
    {
        epoll_event ready[256];
        while (!done()) {
            if (nowNs() > deadlineNs)
                return false;
            // The 50 ms limit makes the loop look at the deadline even when no socket has anything
            // to read.
            const int n = ::epoll_wait(m_poller.fd, ready, 256, 50);
            for (int i = 0; i < n; ++i)
                onReady(ready[i].data.u64);
        }
        return true;
    }

    std::vector<Viewer> &viewers() { return m_viewers; }
    int fetchers() const { return m_fetchers; }

private:
    void openPicture(int i)
    {
        Viewer &v = m_viewers[size_t(i)];
        v.picture = connectTo(m_port);
        m_poller.add(v.picture, (uint64_t(i) << 1) | 1);
    }

    void fetch(int i, long long generation)
    {
        Viewer &v = m_viewers[size_t(i)];
        // Only one request is under way per connection; a later generation waits in wanted until
        // the body is complete, and a newer one overwrites it there.
        if (v.fetching != 0) {
            v.wanted = generation;
            return;
        }
        v.fetching = generation;
        v.head.clear();
        v.bodyLeft = -1;
        if (!sendAll(v.picture, "GET /slide.jpg?g=" + std::to_string(generation) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
            reopen(i);
        }
    }

    // Replaces the picture connection and repeats the unfinished request. Closing the old
    // descriptor also takes it out of epoll, as it has no duplicate.
    void reopen(int i)
    {
        Viewer &v = m_viewers[size_t(i)];
        ::close(v.picture);
        openPicture(i);
        const long long again = v.fetching;
        // Must be 0 before fetch(), which would otherwise only note the generation in wanted and
        // send nothing.
        v.fetching = 0;
        if (again != 0)
            fetch(i, again);
    }

    void onReady(uint64_t tag)
    {
        const int i = int(tag >> 1);
        Viewer &v = m_viewers[size_t(i)];
        static char block[256 * 1024];
        if ((tag & 1) == 0) {
            const ssize_t n = ::recv(v.events, block, sizeof block, 0);
            if (n <= 0) {
                // An ended stream leaves epoll, because its end would otherwise be reported at
                // every wait. Its viewer keeps its last generation, so measure() then waits until
                // its deadline for the next one.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    std::fprintf(stderr, "viewer %d: event stream ended\n", i);
                    ::epoll_ctl(m_poller.fd, EPOLL_CTL_DEL, v.events, nullptr);
                }
                return;
            }
            v.eventInput.append(block, size_t(n));
            size_t end;
            // A read can hold part of an event or several. Each blank line closes one, and the
            // unfinished rest stays in eventInput for the next read.
            while ((end = v.eventInput.find("\n\n")) != std::string::npos) {
                const std::string event = v.eventInput.substr(0, end);
                v.eventInput.erase(0, end + 2);
                const size_t data = event.rfind("data: ");
                if (data == std::string::npos)
                    continue;
                v.generation = std::atoll(event.c_str() + data + 6);
                v.eventAt = nowNs();
                if (i < m_fetchers)
                    fetch(i, v.generation);
            }
            return;
        }
        const ssize_t n = ::recv(v.picture, block, sizeof block, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // The server ends a kept-alive connection after so many requests.
            reopen(i);
            return;
        }
        if (n < 0)
            return;
        size_t used = 0;
        if (v.bodyLeft < 0) {
            v.head.append(block, size_t(n));
            const size_t end = v.head.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            if (v.head.compare(0, 12, "HTTP/1.1 200") != 0 && v.head.compare(0, 12, "HTTP/1.0 200") != 0) {
                std::fprintf(stderr, "viewer %d: %s\n", i, v.head.substr(0, v.head.find("\r\n")).c_str());
                ++m_failed;
            }
            const size_t length = v.head.find("Content-Length: ");
            v.bodyLeft = length == std::string::npos ? 0 : std::atoll(v.head.c_str() + length + 16);
            // Example: blank line at 296, Content-Length 204800, 65536 bytes so far: 65536 - 296 -
            // 4 = 65236 are body, which leaves 139564 to read.
            const long long inHead = (long long)(v.head.size() - end - 4);
            v.bodyLeft -= inHead;
            used = size_t(n);
        } else {
            v.bodyLeft -= n;
            used = size_t(n);
        }
        (void)used;
        if (v.bodyLeft <= 0) {
            v.held = v.fetching;
            v.heldAt = nowNs();
            v.fetching = 0;
            v.bodyLeft = -1;
            // If 6 and 7 were announced while 5 was on its way, wanted is 7: picture 7 is fetched
            // next and 6 is skipped.
            if (v.wanted > v.held) {
                const long long next = v.wanted;
                v.wanted = 0;
                fetch(i, next);
            }
        }
    }

public:
    int m_failed = 0;   // pictures answered with anything but 200

private:
    int m_port;
    std::vector<Viewer> m_viewers;
    int m_fetchers;
    Poller m_poller;
};

// Nearest-rank value from a sorted copy, leaving the caller's order alone. For ten values, p 50
// gives 0.5 * 9 + 0.5 = 5, the sixth smallest; an empty list gives 0, as happens without fetchers.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5));
    return values[at];
}

// Each viewer needs one descriptor and each fetcher a second, so the soft limit goes up to the
// hard one, which needs no privilege.
void raiseFileLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int measure(int controlPort, int eventsPort, int viewers, int fetchers, int generations)
{
    Audience audience(eventsPort, viewers, fetchers);
    auto &all = audience.viewers();
    // Everyone first has the current generation (late joiners get it at once).
    if (!audience.runUntil([&] {
            return std::all_of(all.begin(), all.end(), [](const Viewer &v) { return v.generation > 0; });
        }, nowNs() + 30'000'000'000LL)) {
        std::fprintf(stderr, "not every viewer got its first event\n");
        return 1;
    }
    std::vector<double> lastEvent, lastPicture, eachEvent, eachPicture;
    std::printf("%10s %14s %16s\n", "generation", "last event ms", "last picture ms");
    for (int g = 0; g < generations; ++g) {
        // The answer is the server's own clock reading from just before it published, so the
        // delays measured from it include the publishing itself.
        const long long published = std::atoll(request(controlPort, "POST /publish HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n").c_str());
        if (published <= 0) {
            std::fprintf(stderr, "the server did not publish\n");
            return 1;
        }
        long long generation = 0;
        for (const Viewer &v : all)
            generation = std::max(generation, v.generation);
        // The target is the newest generation any viewer has seen, worked out anew at each check
        // because the first event for it may arrive during the wait.
        const bool whole = audience.runUntil([&] {
            generation = 0;
            for (const Viewer &v : all)
                generation = std::max(generation, v.generation);
            for (size_t i = 0; i < all.size(); ++i) {
                // Right after publishing, all viewers may still agree on the old generation.
                // Comparing eventAt with the publishing time keeps that from passing as finished.
                if (all[i].generation < generation || all[i].eventAt < published)
                    return false;
                if (int(i) < audience.fetchers() && all[i].held < generation)
                    return false;
            }
            return true;
        }, nowNs() + 10'000'000'000LL);
        long long eventMax = 0, pictureMax = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const double e = double(all[i].eventAt - published) / 1e6;
            eachEvent.push_back(e);
            eventMax = std::max(eventMax, all[i].eventAt - published);
            if (int(i) < audience.fetchers()) {
                eachPicture.push_back(double(all[i].heldAt - published) / 1e6);
                pictureMax = std::max(pictureMax, all[i].heldAt - published);
            }
        }
        lastEvent.push_back(double(eventMax) / 1e6);
        lastPicture.push_back(double(pictureMax) / 1e6);
        std::printf("%10lld %14.1f %16.1f%s\n", generation, double(eventMax) / 1e6, double(pictureMax) / 1e6,
                    whole ? "" : "  (not all within 10 s)");
        std::fflush(stdout);
        // Let the machine settle between pictures, as a presenter's steps do.
        audience.runUntil([] { return false; }, nowNs() + 300'000'000LL);
    }
    std::printf("\n%d viewers, %d of them fetching each picture, %d generations; %d pictures not answered 200\n",
                viewers, fetchers, generations, audience.m_failed);
    std::printf("%-40s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "max ms");
    const auto row = [](const char *what, const std::vector<double> &v) {
        std::printf("%-40s %8.1f %8.1f %8.1f\n", what, percentile(v, 50), percentile(v, 99), percentile(v, 100));
    };
    // The first two rows have one value per generation, the slowest viewer's; the last two have
    // one per viewer or fetcher in each generation. With 1000 viewers and 20 generations, the
    // event rows rest on 20 and 20000 values.
    row("publish -> last viewer's event", lastEvent);
    row("publish -> last viewer holds the picture", lastPicture);
    row("publish -> each viewer's event", eachEvent);
    row("publish -> each viewer holds the picture", eachPicture);
    return 0;
}

int hold(int port, int viewers, int seconds)
{
    Audience audience(port, viewers, 0);
    auto &all = audience.viewers();
    audience.runUntil([&] {
        return std::all_of(all.begin(), all.end(), [](const Viewer &v) { return v.generation > 0; });
    }, nowNs() + 30'000'000'000LL);
    // Printed and flushed before the holding time starts, so a script reading the output can begin
    // its own measuring then. If 30 s pass without every first event, the count is lower than
    // VIEWERS.
    std::printf("held %zu\n", size_t(std::count_if(all.begin(), all.end(), [](const Viewer &v) { return v.generation > 0; })));
    std::fflush(stdout);
    audience.runUntil([] { return false; }, nowNs() + (long long)seconds * 1'000'000'000LL);
    return 0;
}

} // namespace

// The limit is raised before any socket is opened. Wrong arguments end with 2, a failed run with
// 1; atoi reads text that is no number as 0.
int main(int argc, char **argv)
{
    raiseFileLimit();
    if (argc == 7 && std::strcmp(argv[1], "measure") == 0)
        return measure(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0)
        return hold(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: %s measure CONTROL_PORT EVENTS_PORT VIEWERS FETCHERS GENERATIONS\n"
                         "       %s hold EVENTS_PORT VIEWERS SECONDS\n", argv[0], argv[0]);
    return 2;
}
