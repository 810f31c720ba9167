// Lists the screens of the test display and checks them against what the
// X server tells xrandr.
#include "platform/monitors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>

namespace {

// "xrandr --listactivemonitors" prints one line per active monitor, such as
// " 0: +*HDMI-1 1920/527x1080/296+0+0  HDMI-1" ('*' marks the primary one).
std::vector<Monitor> monitors_seen_by_xrandr()
{
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen("xrandr --listactivemonitors", "r"), pclose);
    EXPECT_TRUE(out);
    static const std::regex LINE(R"(^\s*(\d+): ([+*]*)(\S+) (\d+)/\d+x(\d+)/\d+[+-]\d+[+-]\d+)");
    std::vector<Monitor> monitors;
    std::string text;
    char line[4096];
    while (out && fgets(line, sizeof line, out.get())) {
        text += line;
        std::cmatch m;
        if (!std::regex_search(line, m, LINE))
            continue;
        monitors.push_back(Monitor{m[1], m[3], static_cast<uint32_t>(std::stoul(m[4])),
                                   static_cast<uint32_t>(std::stoul(m[5])), m[2].str().find('*') != std::string::npos});
    }
    EXPECT_FALSE(monitors.empty()) << text;
    return monitors;
}

} // namespace

TEST(MonitorList, ListsTheDisplaysActiveScreensInOrder)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";

    std::vector<Monitor> listed = list_monitors();
    std::vector<Monitor> expected = monitors_seen_by_xrandr();
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].id, expected[i].id);
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].width, expected[i].width);
        EXPECT_EQ(listed[i].height, expected[i].height);
        EXPECT_EQ(listed[i].primary, expected[i].primary);
    }
}
