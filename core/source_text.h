#pragma once
// Camera sources as the player shows them (console, on-screen display, web status): a stream
// URL may carry a user name and password, which nobody watching should see.

#include <string>

namespace kalvento {

// `source` with the user information of a URL (the "user:password@" before the host) removed:
// "rtsp://admin:s3cret@cam/live" gives "rtsp://cam/live". Anything else is returned as it is.
std::string withoutUserInfo(const std::string& source);

}  // namespace kalvento
