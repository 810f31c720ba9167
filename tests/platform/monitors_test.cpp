#include "platform/monitors.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

TEST(MonitorList, NoDisplayGivesAnEmptyList)
{
    ScopedEnv env;
    env.unset("DISPLAY");
    EXPECT_TRUE(list_monitors().empty());
    env.set("DISPLAY", ":9876"); // no server there
    EXPECT_TRUE(list_monitors().empty());
}
