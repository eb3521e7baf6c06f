// A screen that changes when told, for the live capture benchmark: a window over the X
// display showing in turn pictures that the X server holds (pixmaps filled once from binary
// PPM files), so that a change costs this program one small request and the measured program
// is not competing with a painter that encodes or uploads pictures.
//
//   screen_painter --rate N FRAME.ppm...
//       Shows the next picture N times a second (0: the first one, still) until SIGTERM or
//       SIGINT. Prints "INDEX TIME" for each picture shown, its place among the FRAMEs and
//       the wall-clock time just before asking for it, in milliseconds since the epoch; at
//       the end "shown COUNT in SECONDS s" on stderr.
//   screen_painter --on-line FRAME.ppm...
//       Shows the first picture and prints "ready"; then for each line read on stdin shows the
//       next picture and prints the time just before asking for it as above, once the server
//       has drawn it.
//
// The window is placed at the screen's top left, above every other window, and ignored by a
// window manager; the pictures must all have one size.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

int readNumber(std::istream &in)
{
    for (;;) {
        in >> std::ws;
        if (in.peek() != '#')
            break;
        std::string comment;
        std::getline(in, comment);
    }
    int value = -1;
    in >> value;
    if (!in)
        throw std::runtime_error("not a binary PPM header");
    return value;
}

Picture readPpm(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6")
        throw std::runtime_error(std::string(path) + ": not a binary PPM (P6)");
    Picture picture;
    picture.width = readNumber(in);
    picture.height = readNumber(in);
    if (readNumber(in) != 255 || picture.width <= 0 || picture.height <= 0)
        throw std::runtime_error(std::string(path) + ": only 8-bit PPM pictures are shown");
    in.get();
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char *>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    if (!in)
        throw std::runtime_error(std::string(path) + ": shorter than its header says");
    return picture;
}

class Painter {
public:
    explicit Painter(const std::vector<Picture> &pictures)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            throw std::runtime_error("no X display");
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
        checkPixelLayout(setup, screen);
        m_width = uint16_t(pictures.front().width);
        m_height = uint16_t(pictures.front().height);
        m_lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(m_c, screen->root_depth, m_window, screen->root, 0, 0, m_width, m_height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_c);
        const uint32_t noExposures = 0;
        xcb_create_gc(m_c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        for (const Picture &picture : pictures) {
            if (picture.width != m_width || picture.height != m_height)
                throw std::runtime_error("the pictures differ in size");
            m_pixmaps.push_back(upload(picture, screen->root_depth));
        }
        xcb_map_window(m_c, m_window);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        show();
    }

    ~Painter() { xcb_disconnect(m_c); }

    // Shows the next picture and returns once the server has drawn it: its place among the
    // pictures.
    size_t show()
    {
        const size_t shown = m_next;
        xcb_copy_area(m_c, m_pixmaps[shown], m_window, m_gc, 0, 0, 0, 0, m_width, m_height);
        m_next = (m_next + 1) % m_pixmaps.size();
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        if (xcb_connection_has_error(m_c))
            throw std::runtime_error("the X display went away");
        return shown;
    }

private:
    static void checkPixelLayout(const xcb_setup_t *setup, const xcb_screen_t *screen)
    {
        bool thirtyTwoBits = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            thirtyTwoBits |= f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32;
        const xcb_visualtype_t *visual = nullptr;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual)
                    visual = v.data;
        if (screen->root_depth != 24 || !thirtyTwoBits || !visual || visual->red_mask != 0xff0000
            || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
            throw std::runtime_error("the screen is not 24-bit true colour in 32-bit pixels");
    }

    xcb_pixmap_t upload(const Picture &picture, uint8_t depth)
    {
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, depth, pixmap, m_window, m_width, m_height);
        // Strips that fit one request: a whole picture is larger than the server takes at once.
        const size_t rowBytes = size_t(m_width) * 4;
        const size_t most = size_t(xcb_get_maximum_request_length(m_c)) * 4 - 64;
        const int rowsPerStrip = int(std::min<size_t>(most / rowBytes, 128));
        std::vector<uint8_t> strip;
        for (int top = 0; top < m_height; top += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, m_height - top);
            strip.resize(rowBytes * rows);
            const uint8_t *from = picture.rgb.data() + size_t(top) * m_width * 3;
            for (size_t i = 0; i < size_t(rows) * m_width; ++i, from += 3) {
                uint8_t *to = strip.data() + i * 4;
                if (m_lsbFirst) {
                    to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = 0;
                } else {
                    to[0] = 0, to[1] = from[0], to[2] = from[1], to[3] = from[2];
                }
            }
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, m_width, uint16_t(rows), 0, int16_t(top), 0,
                          depth, uint32_t(strip.size()), strip.data());
        }
        return pixmap;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    bool m_lsbFirst = true;
    std::vector<xcb_pixmap_t> m_pixmaps;
    size_t m_next = 0;
};

double wallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

int paintAtRate(Painter &painter, double rate)
{
    using namespace std::chrono;
    const auto started = steady_clock::now();
    long shown = 0;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const long gapNs = rate > 0 ? long(1e9 / rate) : 0;
    while (!g_stop) {
        if (gapNs == 0) {
            // Not pause(): a signal just before it would be waited for in vain.
            usleep(100000);
            continue;
        }
        due.tv_nsec += gapNs;
        due.tv_sec += due.tv_nsec / 1000000000;
        due.tv_nsec %= 1000000000;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0 && !g_stop) {
        }
        if (g_stop)
            break;
        const double asked = wallMs();
        std::printf("%zu %.1f\n", painter.show(), asked);
        ++shown;
    }
    std::fprintf(stderr, "shown %ld in %.2f s\n", shown, duration<double>(steady_clock::now() - started).count());
    return 0;
}

int paintOnLines(Painter &painter)
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (!g_stop && std::getline(std::cin, line)) {
        const double asked = wallMs();
        std::printf("%zu %.1f\n", painter.show(), asked);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "--on-line") != 0 && (std::strcmp(argv[1], "--rate") != 0 || argc < 4))) {
        std::fprintf(stderr, "usage: %s --rate N FRAME.ppm... | --on-line FRAME.ppm...\n", argv[0]);
        return 2;
    }
    const bool onLine = std::strcmp(argv[1], "--on-line") == 0;
    const int first = onLine ? 2 : 3;
    struct sigaction action{};
    action.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    try {
        std::vector<Picture> pictures;
        for (int i = first; i < argc; ++i)
            pictures.push_back(readPpm(argv[i]));
        Painter painter(pictures);
        return onLine ? paintOnLines(painter) : paintAtRate(painter, std::atof(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "screen_painter: %s\n", e.what());
        return 1;
    }
}
