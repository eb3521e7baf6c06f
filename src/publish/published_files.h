#pragma once

// The names of the files the program publishes into its folder for the viewers, and of
// those it cleans up there when it ends.

#include <QLatin1String>

namespace vantelo {

// The viewer page, also the document the web server answers for the folder itself.
inline constexpr QLatin1String VIEWER_PAGE("default.htm");
// The picture the viewer page shows.
inline constexpr QLatin1String SLIDE_PICTURE("slide.jpg");
// Screen captures are the series CAPTURE_STEM + 1 or 2 + CAPTURE_EXTENSION in the folder.
inline constexpr QLatin1String CAPTURE_STEM("Slide");
inline constexpr QLatin1String CAPTURE_EXTENSION(".jpg");
// The further pages that ending the program deletes from the folder along with the viewer
// page: CAPTURE_STEM + n + SLIDE_PAGE_EXTENSION for each slide number reached, and the
// frame pages.
inline constexpr QLatin1String SLIDE_PAGE_EXTENSION(".htm");
inline constexpr QLatin1String FRAME_PAGES[] = {QLatin1String("frame1.htm"), QLatin1String("frame2.htm")};

} // namespace vantelo
