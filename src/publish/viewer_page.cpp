/*
 * Builds the viewer page's HTML and writes it to a file; the page's onload handler starts a timer
 * that reloads it, which starts the timer again.
 */
#include "publish/viewer_page.h"

#include "os/atomic_file.h"
#include "os/errors.h"
#include "publish/published_files.h"
#include "toolkit/process_messages.h"

namespace vantelo {

QByteArray ViewerPageText(uint32_t period, int32_t width, int32_t height)
{
    QByteArray page;
    // Only a capacity hint; longer text still grows the array.
    page.reserve(352);
    page += "<html><head>\r";
    page += "<script language=\"JavaScript\">\r";
    page += "function doLoad()\r";
    // The timer gets refresh() as a string, looked up when it fires, by which time the later
    // script block has defined it.
    page += "{ setTimeout(\"refresh()\", " + QByteArray::number(period) + "); } </script>\r";
    page += "<script language=\"JavaScript1.2\">\r";
    page += "function refresh()\r";
    page += "{ window.location.reload( true ); } \r";
    page += "</script></head><body bgcolor=\"white\" onload=\"doLoad()\">\r";
    page += "<img src=\"";
    page.append(SLIDE_PICTURE.latin1(), SLIDE_PICTURE.size());
    page += "\" align=\"middle\" width=\"" + QByteArray::number(width) + "\" height=\"" + QByteArray::number(height)
            + "\"></body></html>\r\n";
    return page;
}

void PublishViewerPage(const QString &fileName, uint32_t period, int32_t width, int32_t height)
{
    // Zero means success; any other value is the error number that InOutError carries.
    if (const int error = writeFileAtomically(fileName, ViewerPageText(period, width, height)))
        throw InOutError(error);
    ProcessMessages();
}

} // namespace vantelo
