// kestrin --embed inside a bare X11 window made by the test, on an X server
// of the test's own (Xvfb): the views become the window's child, paint the
// first page, open their context menu, follow a resize and end with the
// window. Without X11 the
// option says so and exits 64.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/print/CupsSandbox.h"

namespace fs = std::filesystem;

namespace {

// Runs the program as a separate process against a private X server and judges it purely from
// outside, through X requests and exit statuses. The fixture starts the server, points the
// environment at it and opens the test's own xcb connection. Child processes inherit that
// environment, so it must be set before they are spawned. Nothing signals the test when the
// program has acted, so expectations poll the server through WaitUntil until they hold or time
// runs out. One test follows an embedded view from start to end, the other checks refused starts.
const std::string KESTRIN = KESTRIN_PROGRAM;
const std::string SAMPLE = std::string(KESTRIN_SOURCE_DIR) + "/samples/invoice-batch.ksf";

// Returns the child's pid, or -1 when fork fails, which TearDown skips. A program that cannot be
// executed shows up only later, as exit status 127.
pid_t Spawn(const std::vector<std::string>& args, int nStdout = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (nStdout >= 0) dup2(nStdout, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Calls done about every 100 ms, so it must bear repetition; it may also refresh captured
// variables, which then hold the last attempt's values for a failure message.
bool WaitUntil(const std::function<bool()>& done, int nSeconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The exit status of the process once it has ended within the time; -1
// when it is still running.
int WaitExit(pid_t pid, int nSeconds) {
    int nStatus = 0;
    // With WNOHANG, waitpid gives 0 while the process runs and its pid once it has ended. That
    // success also reaps the process, so the pid must not be waited for again.
    if (!WaitUntil([&] { return waitpid(pid, &nStatus, WNOHANG) == pid; }, nSeconds)) return -1;
    // A death by signal maps above 128 as in a shell: SIGTERM (15) gives 143, so it cannot pass
    // for a clean exit of 0.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

class EmbedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (run scripts/install-deps)";
        char szDir[] = "/tmp/kestrin-embed-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_dir = szDir;
        setenv("HOME", m_dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / ".local/share").c_str(), 1);
        // Either variable could steer Qt away from the X server that DISPLAY names.
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WAYLAND_DISPLAY");
        // The server picks a free display and writes its number.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The descriptor's number means the same in the child, because a plain pipe end stays open
        // across fork and exec.
        m_xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                        "1024x768x24"});
        // The parent's copy of the write end has to go before reading: otherwise a server that
        // dies without writing a number would never cause end of file, and the read loop would
        // hang.
        close(fds[1]);
        std::string strDisplay;
        char ch = 0;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') strDisplay += ch;
        close(fds[0]);
        ASSERT_FALSE(strDisplay.empty()) << "Xvfb gave no display";
        m_strDisplay = ":" + strDisplay;
        setenv("DISPLAY", m_strDisplay.c_str(), 1);
        m_pConnection = xcb_connect(m_strDisplay.c_str(), nullptr);
        // xcb_connect returns a connection object even on failure, so the error state is what
        // tells.
        ASSERT_EQ(xcb_connection_has_error(m_pConnection), 0);
    }
    // Also runs after a skip or a failed assertion in SetUp, hence the checks for members still at
    // their initial values.
    void TearDown() override {
        if (m_pConnection != nullptr) xcb_disconnect(m_pConnection);
        // The program goes first, while its server still exists; the directory is removed once
        // both have ended.
        for (pid_t pid : {m_kestrin, m_xvfb}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    xcb_window_t MakeContainer(int nWidth, int nHeight) {
        xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data;
        const xcb_window_t window = xcb_generate_id(m_pConnection);
        // The black background lets CountPixels tell painted paper from an untouched container.
        const uint32_t values[] = {pScreen->black_pixel};
        xcb_create_window(m_pConnection, XCB_COPY_FROM_PARENT, window, pScreen->root, 0, 0,
                          static_cast<uint16_t>(nWidth), static_cast<uint16_t>(nHeight), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(m_pConnection, window);
        // xcb only queues requests; the window must be sent to the server before its id is handed
        // to another process.
        xcb_flush(m_pConnection);
        return window;
    }
    xcb_window_t RootWindow() const { return xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data->root; }
    // The window's children.
    std::vector<xcb_window_t> Children(xcb_window_t window) const {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> pTree(
            xcb_query_tree_reply(m_pConnection, xcb_query_tree(m_pConnection, window), nullptr), &std::free);
        // No reply, for instance because the window is gone, counts as no children, so a polling
        // caller simply tries again.
        if (!pTree) return {};
        const xcb_window_t* p = xcb_query_tree_children(pTree.get());
        return std::vector<xcb_window_t>(p, p + xcb_query_tree_children_length(pTree.get()));
    }
    bool HasSize(xcb_window_t window, int nWidth, int nHeight) const {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> pGeometry(
            xcb_get_geometry_reply(m_pConnection, xcb_get_geometry(m_pConnection, window), nullptr), &std::free);
        return pGeometry && pGeometry->width == nWidth && pGeometry->height == nHeight;
    }
    // Pixels of the window as shown: white ones (paper) and dark ones
    // (lines and text).
    void CountPixels(xcb_window_t window, int nWidth, int nHeight, int& nWhite, int& nDark) const {
        nWhite = nDark = 0;
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> pImage(
            xcb_get_image_reply(m_pConnection,
                                xcb_get_image(m_pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              static_cast<uint16_t>(nWidth), static_cast<uint16_t>(nHeight), ~0u),
                                nullptr),
            &std::free);
        if (!pImage) return;
        const uint8_t* p = xcb_get_image_data(pImage.get());
        const int nBytes = xcb_get_image_data_length(pImage.get());
        // Takes four bytes per pixel and ignores the fourth. All three colour bytes face the same
        // limit, so their order does not matter: 250,250,250 is white, 255,0,0 is neither.
        for (int i = 0; i + 3 < nBytes; i += 4) {
            if (p[i] > 245 && p[i + 1] > 245 && p[i + 2] > 245) ++nWhite;
            if (p[i] < 80 && p[i + 1] < 80 && p[i + 2] < 80) ++nDark;
        }
    }

    fs::path m_dir;
    std::string m_strDisplay;
    pid_t m_xvfb = -1;
    pid_t m_kestrin = -1;
    xcb_connection_t* m_pConnection = nullptr;
};

TEST_F(EmbedTest, ShowsTheViewsInTheContainerFollowsItsSizeAndEndsWithIt) {
    const xcb_window_t container = MakeContainer(600, 400);
    m_kestrin = Spawn({KESTRIN, "--embed", std::to_string(container), SAMPLE});
    ASSERT_TRUE(WaitUntil([&] { return Children(container).size() == 1; })) << "no child window";
    const xcb_window_t child = Children(container).front();
    EXPECT_TRUE(WaitUntil([&] { return HasSize(child, 600, 400); }));

    // The first page is painted: paper and what is drawn on it, where the
    // container's own background is black.
    int nWhite = 0;
    int nDark = 0;
    EXPECT_TRUE(WaitUntil([&] {
        CountPixels(container, 600, 400, nWhite, nDark);
        // Of 240000 pixels, over 24000 must be white and between 200 and 120000 dark. The bare
        // black container fails with 0 white and 240000 dark.
        return nWhite > 600 * 400 / 10 && nDark > 200 && nDark < 600 * 400 / 2;
    })) << nWhite << " white, " << nDark << " dark pixels";

    // A right click on the title list opens its context menu: a new
    // window on the screen beside the container.
    const std::size_t nTopLevels = Children(RootWindow()).size();
    // Press and release share one event layout in xcb, so a single struct serves both.
    for (uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = 3;
        event.root = RootWindow();
        event.event = child;
        event.event_x = 60;
        event.event_y = 60;
        // The state field describes the buttons held just before the event: none for the press,
        // button 3 for the release.
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_3 : 0;
        event.same_screen = 1;
        xcb_send_event(m_pConnection, 0, child, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(m_pConnection);
    EXPECT_TRUE(WaitUntil([&] { return Children(RootWindow()).size() > nTopLevels; }, 10)) << "no context menu";

    // Values follow the order of the mask bits, width before height.
    const uint32_t size[] = {800, 500};
    xcb_configure_window(m_pConnection, container, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(m_pConnection);
    EXPECT_TRUE(WaitUntil([&] { return HasSize(child, 800, 500); })) << "the views did not follow the resize";

    // Destroying a window destroys its subwindows too, so the program loses its view and has to
    // exit by itself with 0.
    xcb_destroy_window(m_pConnection, container);
    xcb_flush(m_pConnection);
    EXPECT_EQ(WaitExit(m_kestrin, 20), 0);
    // Keeps TearDown from signalling a pid that WaitExit has already reaped.
    m_kestrin = -1;
}

TEST_F(EmbedTest, RefusesWithoutX11OrAWindow) {
    struct CCase {
        const char* pszName;
        std::vector<std::string> args;
        bool bDisplay;
        int nExit;
    };
    const std::vector<CCase> cases = {
        {"Wayland only", {KESTRIN, "--embed", "4242", SAMPLE}, false, 64},
        {"no such window", {KESTRIN, "--embed", "0x7ffffff", SAMPLE}, true, 3},
        {"not a window id", {KESTRIN, "--embed", "window", SAMPLE}, true, 64},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (!c.bDisplay) {
            unsetenv("DISPLAY");
            setenv("WAYLAND_DISPLAY", "wayland-kestrin-test", 1);
        }
        // Matches no expected status, so a run that reports nothing fails.
        int nStatus = -1;
        CCupsSandbox::Run(c.args, &nStatus);
        EXPECT_EQ(nStatus, c.nExit);
        // Restores the display after each case, since the later ones need a reachable server to
        // fail for their own reason.
        setenv("DISPLAY", m_strDisplay.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
}

}  // namespace
