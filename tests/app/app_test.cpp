#include "app/app.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

TEST(AppFrame, AnIdleWindowIsTitledMorvelaAndSleepsTwoSeconds)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64"; // no OBS would start its installation
    d.start();
    FrameIo io = d.frame();
    EXPECT_EQ(io.title, "Morvela");
    EXPECT_EQ(io.repaint_after, std::chrono::milliseconds(2000));
    EXPECT_FALSE(io.cancel_close);
}
