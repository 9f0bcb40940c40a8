#include "core/source_text.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

TEST(SourceText, UserInformationIsRemovedFromStreamUrlsOnly) {
    const struct {
        const char* source;
        const char* shown;
    } cases[] = {
        {"rtsp://admin:s3cret@192.168.1.9:554/live", "rtsp://192.168.1.9:554/live"},
        {"http://user@cam.local/video.mjpg", "http://cam.local/video.mjpg"},
        {"rtsp://a:b@c@host/x?y=z@w", "rtsp://host/x?y=z@w"},
        {"rtsp://host/path@with-at", "rtsp://host/path@with-at"},
        {"rtsp://admin:pw@host", "rtsp://host"},
        {"/home/me/camera@2.avi", "/home/me/camera@2.avi"},
        {"cam_%04d.png", "cam_%04d.png"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutUserInfo(c.source), c.shown) << c.source;
}

}  // namespace
}  // namespace kalvento
