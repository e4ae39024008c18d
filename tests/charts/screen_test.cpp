// The screen path on a private X server: the chart window appears with the
// data colours, stays until a key or a click, and the dialogue goes on
// afterwards; the key Q must not end the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chart_data.h"
#include "chart_harness.h"

namespace {

using chart_test::ChartData;
using chart_test::count_of;

const std::string kMenuTitle = " |************* plot options menu ***************|";

struct ScreenCase {
    const char* name;
    std::function<void(const ChartData&)> run;
    const char* dismiss;  // xdotool command given the window
    int menus;            // menus shown after dismissal (answer "c")
};

class ScreenChart : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenChart, StaysUntilDismissedThenTheDialogueGoesOn) {
    const ScreenCase& c = GetParam();
    if (!chart_test::have_program("Xvfb"))
        GTEST_SKIP()
            << "Xvfb is not installed (setup.sh installs it): the screen path is not tested";
    if (!chart_test::have_program("xdotool"))
        GTEST_SKIP()
            << "xdotool is not installed (setup.sh installs it): the screen path is not tested";

    chart_test::PrivateXServer server;
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting display(server.name());
    chart_test::ChildRun child("c\n", [&c] {
        ChartData data;
        c.run(data);
        console::write_line(" the dialogue goes on");
    });

    Display* d = XOpenDisplay(server.name().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = chart_test::wait_for_window(d, "Brisklowen chart");
    ASSERT_NE(w, 0u) << "no chart window appeared";

    // The drawing may still be under way when the window maps.
    chart_test::Image shot;
    for (int attempt = 0; attempt < 200; ++attempt) {
        shot = chart_test::screenshot(d, w);
        if (shot.count(chart_test::kBlue) > 50 && shot.count(chart_test::kRed) > 50) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.height, 768);
    EXPECT_GT(shot.count(chart_test::kBlue), 50);
    EXPECT_GT(shot.count(chart_test::kRed), 50);
    EXPECT_GT(shot.count(chart_test::kBlack), 500);
    XCloseDisplay(d);

    // The chart stays: the run is still waiting for the user.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(child.running());

    std::string action = c.dismiss;
    action.replace(action.find("%W"), 2, std::to_string(w));
    const std::string cmd = "DISPLAY=" + server.name() + " xdotool " + action + " >/dev/null 2>&1";
    // On a loaded machine a key can reach the window before the chart listens
    // for it: send it again, now and then, until the run has gone on.
    bool sent = false;
    for (int attempt = 0; attempt < 10 && child.running(); ++attempt) {
        if (std::system(cmd.c_str()) == 0) sent = true;
        for (int i = 0; i < 40 && child.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(sent) << cmd;
    EXPECT_EQ(child.wait(), 0) << "the run did not go on normally after the chart";
    const std::string out = child.output();
    EXPECT_EQ(count_of(out, kMenuTitle), c.menus) << out;
    EXPECT_EQ(count_of(out, "Charts are not shown"), 0) << out;
    EXPECT_NE(out.find(" the dialogue goes on"), std::string::npos) << out;
}

const ScreenCase kScreenCases[] = {
    {"plot1_KeyQ", [](const ChartData& d) { d.plot1(); }, "keydown --window %W Q", 1},
    {"spaghetti_Keyq", [](const ChartData& d) { d.spaghetti(); }, "keydown --window %W q", 1},
    {"linguine2_Click", [](const ChartData& d) { d.linguine2(); },
     "mousemove --window %W 200 200 click 1", 0},
    {"plt4_Return", [](const ChartData& d) { d.plt4(); }, "keydown --window %W Return", 1},
    {"plt6_Space", [](const ChartData& d) { d.plt6(); }, "keydown --window %W space", 1},
};

INSTANTIATE_TEST_SUITE_P(Dismissals, ScreenChart, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
