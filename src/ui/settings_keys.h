#pragma once

// The settings file's section and keys. The main window reads them all and writes the
// window's place, the slide folder and the presenter's pick of the address viewers use; the
// options dialog writes Refresh, Port and SendScreen, the viewers' settings, and Share where
// it differs from the default or is there already. Both see this folder, so the names live
// here once.

#include <QLatin1String>

namespace vantelo::settings {

inline constexpr QLatin1String SECTION("Settings");

inline constexpr QLatin1String TOP("Top");
inline constexpr QLatin1String LEFT("Left");
inline constexpr QLatin1String HEIGHT("Height");
inline constexpr QLatin1String WIDTH("Width");
inline constexpr QLatin1String QUALITY("Quality");
inline constexpr QLatin1String SEND_SCREEN("SendScreen");
inline constexpr QLatin1String PORT("Port");
inline constexpr QLatin1String REFRESH("Refresh");
inline constexpr QLatin1String DIR("Dir");
inline constexpr QLatin1String DNS_HOST("DNShost");
inline constexpr QLatin1String VIEWER_CODE("ViewerCode");
inline constexpr QLatin1String SHOW_JOIN("ShowJoin");
inline constexpr QLatin1String JOIN_ADDRESS("JoinAddress");
inline constexpr QLatin1String SHARE("Share");
// Pictures a second that screen capture takes as the screen changes; 0 or absent: off.
inline constexpr QLatin1String LIVE_RATE("LiveRate");
// Where each new picture's number is posted for a push server to pass on; only read.
inline constexpr QLatin1String LIVE_PUBLISH_URL("LivePublishURL");

} // namespace vantelo::settings
