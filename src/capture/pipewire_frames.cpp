#include "capture/pipewire_frames.h"

#include "capture/video_frame.h"
#include "os/errors.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QSocketNotifier>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace vantelo {

namespace {

// The library's own set-up (its plugin loader and log) is process-wide and, in this
// version, cannot be undone safely while other users may follow: done once, on first use.
void initPipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Producers count the maximum in whole frames a second, from one up.
uint32_t maxFramesPerSecondFor(double framesPerSecond)
{
    if (!(framesPerSecond > 1.0))
        return 1;
    return uint32_t(std::ceil(std::min(framesPerSecond, 1000.0)));
}

Error cannotOpen() { return Error(QStringLiteral("The screen capture stream cannot be opened")); }

std::optional<FramePixels> framePixelsOf(uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx: return FramePixels::BGRx;
    case SPA_VIDEO_FORMAT_RGBx: return FramePixels::RGBx;
    case SPA_VIDEO_FORMAT_BGRA: return FramePixels::BGRA;
    case SPA_VIDEO_FORMAT_RGBA: return FramePixels::RGBA;
    default: return std::nullopt;
    }
}

// Raw video in one of the four layouts copyVideoFrame takes, of any size, at most
// maxFramesPerSecond frames a second where limit is set. No modifiers are offered, so the
// producer sends shared memory rather than GPU buffers.
const spa_pod *formatOffer(spa_pod_builder &b, std::optional<uint32_t> maxFramesPerSecond)
{
    spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction defaultRate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&b,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                                        SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRA,
                                                        SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate), 0);
    if (maxFramesPerSecond) {
        // Screen-capture producers offer a range of maximum rates and send frames as the
        // screen changes, up to the one agreed; the top of ours caps it.
        spa_fraction limit{*maxFramesPerSecond, 1}, lowest{1, 1};
        spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_maxFramerate,
                            SPA_POD_CHOICE_RANGE_Fraction(&limit, &lowest, &limit), 0);
    }
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&b, &frame));
}

// Buffers in memory the stream maps for us, at least two of them since we keep the newest
// frame's buffer until a newer one comes, and a header that marks damaged ones.
std::array<const spa_pod *, 2> bufferParams(spa_pod_builder &b)
{
    const int memoryTypes = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    const auto *buffers = static_cast<const spa_pod *>(spa_pod_builder_add_object(&b,
        SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(memoryTypes)));
    const auto *header = static_cast<const spa_pod *>(spa_pod_builder_add_object(&b,
        SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    return {buffers, header};
}

} // namespace

struct PipeWireFrames::Native {
    struct LoopDeleter { void operator()(pw_loop *l) const { pw_loop_leave(l); pw_loop_destroy(l); } };
    struct ContextDeleter { void operator()(pw_context *c) const { pw_context_destroy(c); } };
    struct CoreDeleter { void operator()(pw_core *c) const { pw_core_disconnect(c); } };
    struct StreamDeleter { void operator()(pw_stream *s) const { pw_stream_destroy(s); } };

    // Declared in the order of making; destroyed the other way round.
    std::unique_ptr<pw_loop, LoopDeleter> loop;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<pw_context, ContextDeleter> context;
    std::unique_ptr<pw_core, CoreDeleter> core;
    std::unique_ptr<pw_stream, StreamDeleter> stream;
    spa_hook coreListener{};
    spa_hook streamListener{};
    bool coreHooked = false;
    bool streamHooked = false;
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};

    // The negotiated format.
    std::optional<FramePixels> pixels;
    spa_rectangle size{};
    // The newest good frame stays in its buffer, taken out of the stream, until a newer one
    // comes: a frame that no capture asks for costs nothing but two calls.
    pw_buffer *held = nullptr;
    VideoFrameView heldFrame;

    // Where the frame of a buffer lies, checked against the buffer; nothing when it is
    // damaged or does not fit.
    std::optional<VideoFrameView> frameOf(pw_buffer *buffer) const;

    // Listeners go before the objects they listen to, so that no callback reaches the frames
    // object while it is being torn down (or was never finished).
    ~Native()
    {
        if (streamHooked)
            spa_hook_remove(&streamListener);
        if (coreHooked)
            spa_hook_remove(&coreListener);
    }
};

std::optional<VideoFrameView> PipeWireFrames::Native::frameOf(pw_buffer *buffer) const
{
    const spa_buffer *b = buffer->buffer;
    if (!pixels || b == nullptr || b->n_datas < 1 || b->datas[0].data == nullptr || b->datas[0].chunk == nullptr)
        return std::nullopt;
    const auto *header = static_cast<const spa_meta_header *>(
        spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
    const spa_data &d = b->datas[0];
    if ((header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return std::nullopt;
    // The chunk says where in the mapped memory the frame lies; it must lie inside it.
    if (d.chunk->offset > d.maxsize || d.chunk->size > d.maxsize - d.chunk->offset)
        return std::nullopt;
    VideoFrameView frame;
    frame.width = int(std::min<uint32_t>(size.width, INT32_MAX));
    frame.height = int(std::min<uint32_t>(size.height, INT32_MAX));
    frame.stride = d.chunk->stride;
    frame.pixels = *pixels;
    frame.data = static_cast<const unsigned char *>(d.data) + d.chunk->offset;
    frame.size = d.chunk->size;
    if (!frameFits(frame))
        return std::nullopt;
    return frame;
}

PipeWireFrames::PipeWireFrames(int remoteFd, uint32_t node, double framesPerSecond)
    : m_native(std::make_unique<Native>())
{
    initPipeWire();
    Native &n = *m_native;
    n.loop.reset(pw_loop_new(nullptr));
    if (!n.loop) {
        ::close(remoteFd);
        throw cannotOpen();
    }
    pw_loop_enter(n.loop.get());
    n.notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(n.loop.get()), QSocketNotifier::Read);
    connect(n.notifier.get(), &QSocketNotifier::activated, this, &PipeWireFrames::dispatch);

    n.context.reset(pw_context_new(n.loop.get(), nullptr, 0));
    if (n.context)
        n.core.reset(pw_context_connect_fd(n.context.get(), remoteFd, nullptr, 0));
    else
        ::close(remoteFd);
    if (!n.core)
        throw cannotOpen();
    n.coreEvents.version = PW_VERSION_CORE_EVENTS;
    n.coreEvents.error = [](void *data, uint32_t id, int, int res, const char *message) {
        if (id == PW_ID_CORE && res == -EPIPE)
            static_cast<PipeWireFrames *>(data)->fail(QString::fromUtf8(message));
    };
    pw_core_add_listener(n.core.get(), &n.coreListener, &n.coreEvents, this);
    n.coreHooked = true;
    connectStream(node, maxFramesPerSecondFor(framesPerSecond));
}

void PipeWireFrames::connectStream(uint32_t node, uint32_t maxFramesPerSecond)
{
    Native &n = *m_native;
    n.stream.reset(pw_stream_new(n.core.get(), "Vantelo screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (!n.stream)
        throw cannotOpen();
    n.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    n.streamEvents.state_changed = [](void *data, pw_stream_state, pw_stream_state state, const char *error) {
        auto *self = static_cast<PipeWireFrames *>(data);
        if (state == PW_STREAM_STATE_ERROR)
            self->fail(QString::fromUtf8(error ? error : "stream error"));
        else if (state == PW_STREAM_STATE_UNCONNECTED)
            self->fail(QStringLiteral("stream ended"));
    };
    n.streamEvents.param_changed = [](void *data, uint32_t id, const spa_pod *param) {
        Native &native = *static_cast<PipeWireFrames *>(data)->m_native;
        if (id != SPA_PARAM_Format || param == nullptr)
            return;
        spa_video_info_raw info{};
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
            native.pixels.reset();
            return;
        }
        native.pixels = framePixelsOf(info.format);
        native.size = info.size;
        std::array<uint8_t, 512> buffer{};
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), uint32_t(buffer.size()));
        auto params = bufferParams(b);
        pw_stream_update_params(native.stream.get(), params.data(), uint32_t(params.size()));
    };
    n.streamEvents.remove_buffer = [](void *data, pw_buffer *buffer) {
        static_cast<PipeWireFrames *>(data)->forget(buffer);
    };
    n.streamEvents.process = [](void *data) { static_cast<PipeWireFrames *>(data)->receive(); };
    pw_stream_add_listener(n.stream.get(), &n.streamListener, &n.streamEvents, this);
    n.streamHooked = true;

    // The capped offer first; the uncapped one for a producer whose rate is fixed above it,
    // which would rather send more frames than none.
    std::array<uint8_t, 2048> buffer{};
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer.data(), uint32_t(buffer.size()));
    std::array<const spa_pod *, 2> offers{formatOffer(b, maxFramesPerSecond), formatOffer(b, std::nullopt)};
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(n.stream.get(), PW_DIRECTION_INPUT, node, flags, offers.data(), uint32_t(offers.size())) < 0)
        throw cannotOpen();
}

PipeWireFrames::~PipeWireFrames() = default;

void PipeWireFrames::dispatch()
{
    pw_loop_iterate(m_native->loop.get(), 0);
}

void PipeWireFrames::receive()
{
    Native &n = *m_native;
    pw_stream *stream = n.stream.get();
    // Only the newest of the frames waiting counts; the others go straight back.
    pw_buffer *newest = nullptr;
    while (pw_buffer *buffer = pw_stream_dequeue_buffer(stream)) {
        if (newest)
            pw_stream_queue_buffer(stream, newest);
        newest = buffer;
    }
    if (!newest)
        return;
    const auto frame = n.frameOf(newest);
    if (!frame) {
        pw_stream_queue_buffer(stream, newest);
        return;
    }
    if (n.held)
        pw_stream_queue_buffer(stream, n.held);
    n.held = newest;
    n.heldFrame = *frame;
    m_copyIsNewest = false;
    emit frameArrived();
}

void PipeWireFrames::forget(pw_buffer *buffer)
{
    // The stream takes its buffers back (new size, or the end): the frame is kept as a copy.
    if (buffer != m_native->held)
        return;
    lastFrame();
    m_native->held = nullptr;
}

bool PipeWireFrames::hasFrame() const { return m_native->held != nullptr || !m_copy.isNull(); }

QImage PipeWireFrames::lastFrame()
{
    if (!m_copyIsNewest && m_native->held) {
        QImage copy = copyVideoFrame(m_native->heldFrame);
        if (!copy.isNull())
            m_copy = std::move(copy);
        m_copyIsNewest = true;
    }
    return m_copy;
}

void PipeWireFrames::fail(const QString &why)
{
    if (!m_failure.isEmpty())
        return;
    m_failure = why.isEmpty() ? QStringLiteral("stream ended") : why;
    emit failed();
}

} // namespace vantelo
