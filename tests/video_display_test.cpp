// The display check, in process on SDL's dummy video driver.
#include "dummy_window.h"
#include "video_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace sdf {

namespace {

// The driver was chosen once, at start-up; the check compares it with what is asked for now.
TEST(VideoHasDisplay, AcceptsAWindowlessDriverOnlyWhenSdlVideodriverAskedForIt) {
    ASSERT_NE(dummyWindow(), nullptr) << SDL_GetError();
    const struct {
        const char *requested; // null: SDL_VIDEODRIVER unset
        bool expected;
    } cases[] = {{"dummy", true},      {nullptr, false}, {"x11", false},
                 {"offscreen", false}, {"dumm", false},  {"", false}};
    for (const auto &c : cases) {
        if (c.requested != nullptr) {
            setenv("SDL_VIDEODRIVER", c.requested, 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
        EXPECT_EQ(videoHasDisplay(), c.expected)
            << "SDL_VIDEODRIVER " << (c.requested != nullptr ? c.requested : "unset");
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace

} // namespace sdf
