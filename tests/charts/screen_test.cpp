// The screen path on a private X server: the chart window appears with the
// data colours, stays until a key or a click, and the dialogue goes on
// afterwards; the key Q must not end the program. A server that goes away,
// or one that resets whenever its last client leaves, never ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <X11/keysym.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>

#include "chart_data.h"
#include "chart_harness.h"
#include "tests/support/dialogue.h"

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
    // A chart on the screen needs no title line before its menu.
    EXPECT_EQ(count_of(out, " Chart: "), 0) << out;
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

bool screen_tools_missing() {
    return !chart_test::have_program("Xvfb") || !chart_test::have_program("xdotool");
}
const char* const kNoTools =
    "Xvfb or xdotool is not installed (setup.sh installs them): the screen path is not tested";
const std::string kNotShown = " This chart is not shown on screen (";

bool same_pixels(const chart_test::Image& a, const chart_test::Image& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return false;
    for (std::size_t k = 0; k < a.pixels.size(); ++k)
        if (a.pixels[k].r != b.pixels[k].r || a.pixels[k].g != b.pixels[k].g ||
            a.pixels[k].b != b.pixels[k].b)
            return false;
    return true;
}

// While the chart waits for the user, the pointer moving over it changes no
// pixel of it: no crosshair follows the pointer, inverting the colours
// under it (a grid line would turn blue and pass for a data line).
TEST(ScreenWait, ThePointerLeavesTheChartAsDrawn) {
    if (screen_tools_missing()) GTEST_SKIP() << kNoTools;
    chart_test::PrivateXServer server;
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting display(server.name());
    chart_test::ChildRun child("c\n", [] {
        ChartData data;
        data.plt5();
    });
    Display* d = XOpenDisplay(server.name().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = chart_test::wait_for_window(d, "Brisklowen chart");
    ASSERT_NE(w, 0u) << "no chart window appeared";
    // The chart as drawn: two looks in a row that agree.
    chart_test::Image drawn = chart_test::screenshot(d, w);
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const chart_test::Image again = chart_test::screenshot(d, w);
        const bool settled = same_pixels(drawn, again) && again.count(chart_test::kRed) > 50;
        drawn = again;
        if (settled) break;
    }
    ASSERT_GT(drawn.count(chart_test::kBlue), 50);
    for (const char* at : {"300 300", "600 400", "512 200"}) {
        SCOPED_TRACE(at);
        const std::string move = "DISPLAY=" + server.name() + " xdotool mousemove --window " +
                                 std::to_string(w) + " " + at + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(move.c_str()), 0);
        for (int look = 0; look < 5; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(same_pixels(drawn, chart_test::screenshot(d, w))) << "look " << look;
        }
    }
    EXPECT_TRUE(child.running()) << "a pointer move dismissed the chart";
    const std::string key = "DISPLAY=" + server.name() + " xdotool key --window " +
                            std::to_string(w) + " Return >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10 && child.running(); ++attempt) {
        (void)std::system(key.c_str());
        for (int i = 0; i < 40 && child.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    EXPECT_EQ(child.wait(), 0);
}

TEST(ScreenLost, ChartsWhoseWindowFailsGoOnToTheirMenu) {
    if (screen_tools_missing()) GTEST_SKIP() << kNoTools;
    chart_test::PrivateXServer server;
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting display(server.name());
    // The first chart loses its server while it is shown; the second finds
    // no server to open its window on.
    chart_test::ChildRun child("c\nc\n", [] {
        ChartData data;
        data.plot1();
        data.plt6();
        console::write_line(" the dialogue goes on");
    });
    {
        Display* d = XOpenDisplay(server.name().c_str());
        ASSERT_NE(d, nullptr);
        const Window w = chart_test::wait_for_window(d, "Brisklowen chart");
        XCloseDisplay(d);
        ASSERT_NE(w, 0u) << "no chart window appeared";
    }
    server.stop();
    EXPECT_EQ(child.wait(), 0) << "a chart ended the run";
    const std::string out = child.output();
    EXPECT_EQ(count_of(out, kNotShown), 2) << out;
    EXPECT_NE(out.find(kNotShown + "the plotting library stopped: "), std::string::npos) << out;
    // Not on the screen, so each menu follows the chart's title.
    EXPECT_EQ(count_of(out, "); it can still be saved from the plot options menu.\n Chart: "), 2)
        << out;
    EXPECT_EQ(count_of(out, " Chart: Mean Segment Length And Mean Tree Age\n\n" + kMenuTitle), 1)
        << out;
    EXPECT_NE(out.find(" the dialogue goes on"), std::string::npos) << out;
}

// Presses Return in every chart window that appears on the display until
// told to stop, connecting only for a moment each time, so the server has
// no client of its own between charts.
class Dismisser {
public:
    explicit Dismisser(std::string display)
        : display_(std::move(display)), thread_([this] { loop(); }) {}
    ~Dismisser() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        auto last_key = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        while (!stop_) {
            if (Display* d = XOpenDisplay(display_.c_str()); d != nullptr) {
                const Window w = chart_test::find_window(d, "Brisklowen chart");
                // A key that arrives while the chart is still being drawn is
                // not its dismissal: press again until it goes.
                const auto now = std::chrono::steady_clock::now();
                if (w != 0 && now - last_key > std::chrono::milliseconds(250)) {
                    press_return(d, w);
                    last_key = now;
                }
                XCloseDisplay(d);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static void press_return(Display* d, Window w) {
        XKeyEvent key{};
        key.type = KeyPress;
        key.display = d;
        key.window = w;
        key.root = DefaultRootWindow(d);
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(d, XK_Return);
        XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
        XFlush(d);
    }

    std::string display_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ScreenRun, ADefaultRunOnAServerThatResetsShowsEveryChart) {
    if (screen_tools_missing()) GTEST_SKIP() << kNoTools;
    chart_test::PrivateXServer server(/*resets_when_idle=*/true);
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.input = "ca533.rwl\n1\nr\n" + std::string(80, '\n');
    d.display = server.name();
    Dismisser dismisser(server.name());
    const auto r = test_support::run_dialogue(d);
    dismisser.finish();
    EXPECT_EQ(r.status, 0) << r.transcript << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.transcript.find(" Normal termination of Brisklowen"), std::string::npos)
        << r.transcript;
    EXPECT_EQ(count_of(r.transcript, "not shown on screen"), 0) << r.transcript;
    EXPECT_EQ(count_of(r.transcript, "Charts are not shown"), 0) << r.transcript;
    // With a display, a chart's menu follows only once its window has been
    // shown and dismissed; the three charts without a menu were too, or
    // the run would not have ended.
    EXPECT_GE(count_of(r.transcript, kMenuTitle), 20);
}

// A display with no server behind it that can tell how often it was tried:
// a socket where a local X server would listen, which hangs up on every
// connection once the client has asked (so each XOpenDisplay fails) and
// counts them.
class HangingUpDisplay {
public:
    HangingUpDisplay() {
        for (int n = 4000 + ::getpid() % 1000; n < 6000 && fd_ < 0; ++n) {
            // The abstract name local clients try first.
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            path.copy(a.sun_path + 1, path.size());
            const auto len =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0 &&
                ::listen(fd, 16) == 0) {
                fd_ = fd;
                name_ = ":" + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
        if (fd_ >= 0) thread_ = std::thread([this] { loop(); });
    }
    ~HangingUpDisplay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // Connections so far; each is counted before it is hung up on, so a
    // failed XOpenDisplay has been counted when it returns.
    int connections() const { return connections_; }

private:
    void loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            // The client's opening request is read first: hung up on before
            // it writes, the client would get SIGPIPE instead of a refusal.
            pollfd q{c, POLLIN, 0};
            char request[64];
            if (::poll(&q, 1, 5000) > 0) (void)!::read(c, request, sizeof request);
            ::close(c);
        }
    }

    int fd_ = -1;
    std::string name_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The first probe of a display waits a moment for a server that may be
// resetting; a display that stayed away through that costs every later
// chart one try, not the same wait again.
TEST(ScreenProbe, ADisplayThatStaysAwayIsWaitedForOnce) {
    if (!charts::has_device("xwin")) GTEST_SKIP() << "the plotting library has no window device";
    HangingUpDisplay absent;
    ASSERT_TRUE(absent.ok()) << "no socket for a display could be made";
    chart_test::DisplaySetting display(absent.name());
    charts::Screen screen;
    EXPECT_EQ(screen.unavailable_reason(), "display " + absent.name() + " cannot be opened");
    const int first = absent.connections();
    EXPECT_GT(first, 1) << "the first probe was not tried again";
    for (int chart = 1; chart <= 3; ++chart) {
        EXPECT_NE(screen.unavailable_reason(), "");
        EXPECT_EQ(absent.connections(), first + chart) << "chart " << chart;
    }
}

// Whether the server still knows an atom a client of ours named earlier: a
// server that resets forgets every atom but its own.
bool server_knows(const std::string& display, const char* atom) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const bool known = XInternAtom(d, atom, True) != None;
    XCloseDisplay(d);
    return known;
}

// Once a chart has found the display, the run keeps a connection to it, so a
// server that resets whenever its last client leaves does not reset between
// one chart and the next, whoever comes and goes in the meantime.
TEST(ScreenProbe, TheDisplayThatOpenedIsHeldForTheRun) {
    if (!chart_test::have_program("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (setup.sh installs it): the probe is not tested";
    if (!charts::has_device("xwin")) GTEST_SKIP() << "the plotting library has no window device";
    chart_test::PrivateXServer server(/*resets_when_idle=*/true);
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    chart_test::DisplaySetting display(server.name());
    // The held connection is kept to the end of the process, as the run's
    // is; a Screen that ended with this test would lose it.
    static charts::Screen screen;
    ASSERT_EQ(screen.unavailable_reason(), "");
    const char* const mark = "BRISKLOWEN_TEST_MARK";
    {
        Display* d = XOpenDisplay(server.name().c_str());
        ASSERT_NE(d, nullptr);
        ASSERT_NE(XInternAtom(d, mark, False), None);
        XCloseDisplay(d);
    }
    // Each look is a client that comes and goes as well.
    for (int look = 1; look <= 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(server_knows(server.name(), mark)) << "the server reset, look " << look;
    }
    EXPECT_EQ(screen.unavailable_reason(), "");
}

}  // namespace
