#include "app/EmbeddedFrame.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <iostream>
#include <memory>

#include <xcb/xcb.h>

#include "app/KestrinApp.h"
#include "app/MainFrame.h"
#include "app/Startup.h"
#include "cli/CommandLine.h"

namespace {

// How often the container is asked whether it is still there, in case its
// end is not told.
constexpr int CONTAINER_POLL_MS = 500;

// The container's size, or false when it is gone (or never was).
bool ContainerSize(xcb_connection_t* pConnection, xcb_window_t container, int& nWidth, int& nHeight) {
    xcb_generic_error_t* pError = nullptr;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> pGeometry(
        xcb_get_geometry_reply(pConnection, xcb_get_geometry(pConnection, container), &pError), &std::free);
    std::free(pError);
    if (!pGeometry) return false;
    nWidth = pGeometry->width;
    nHeight = pGeometry->height;
    return true;
}

// Follows the container: its size becomes the frame's, its end the
// program's (by leaving the loop: a quit would first ask the windows to
// close, and the frame may refuse).
class CContainerWatch : public QAbstractNativeEventFilter {
public:
    CContainerWatch(xcb_window_t container, QWidget* pFrame) : m_container(container), m_pFrame(pFrame) {}

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
        switch (pEvent->response_type & ~0x80) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* pConfigure = reinterpret_cast<const xcb_configure_notify_event_t*>(pEvent);
                if (pConfigure->window == m_container) m_pFrame->resize(pConfigure->width, pConfigure->height);
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(pEvent)->window == m_container)
                    QCoreApplication::exit(EXIT_CLI_OK);
                break;
            default:
                break;
        }
        return false;
    }

private:
    xcb_window_t m_container;
    QWidget* m_pFrame;
};

// The main frame without its bars. Every command's action belongs to the
// frame itself, so its keys work without them.
void StripFrame(CMainFrame& frame) {
    frame.menuBar()->hide();
    frame.GetToolBar()->hide();
    frame.statusBar()->hide();
}

}  // namespace

int RunEmbedded(unsigned long long nContainer, const std::filesystem::path& file, char* pszProgram) {
    // On a desktop that offers X11 beside Wayland, X11 is the one to use.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::cerr << "kestrin: --embed needs X11 (no DISPLAY)\n";
        return EXIT_CLI_USAGE;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    int nQtArgc = 1;
    char* qtArgv[] = {pszProgram, nullptr};
    QApplication app(nQtArgc, qtArgv);
    auto* pX11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (pX11 == nullptr || pX11->connection() == nullptr) {
        std::cerr << "kestrin: --embed needs X11\n";
        return EXIT_CLI_USAGE;
    }
    xcb_connection_t* pConnection = pX11->connection();
    const auto container = static_cast<xcb_window_t>(nContainer);
    int nWidth = 0;
    int nHeight = 0;
    if (nContainer > 0xffffffffULL || !ContainerSize(pConnection, container, nWidth, nHeight)) {
        std::cerr << "kestrin: --embed: there is no window " << nContainer << '\n';
        return EXIT_CLI_IO;
    }
    const uint32_t nMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(pConnection, container, XCB_CW_EVENT_MASK, &nMask);

    SetApplicationIdentity();
    CKestrinApp theApp;
    if (!theApp.InitInstance(QString(), false)) return EXIT_CLI_IO;
    CMainFrame* pFrame = theApp.GetMainFrame();
    StripFrame(*pFrame);
    pFrame->setWindowFlags(Qt::FramelessWindowHint);
    pFrame->setAttribute(Qt::WA_NativeWindow);
    pFrame->winId();
    QWindow* pContainer = QWindow::fromWinId(static_cast<WId>(container));
    pFrame->windowHandle()->setParent(pContainer);
    pFrame->setGeometry(0, 0, nWidth, nHeight);
    pFrame->show();

    CContainerWatch watch(container, pFrame);
    app.installNativeEventFilter(&watch);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [pConnection, container] {
        int w = 0;
        int h = 0;
        if (!ContainerSize(pConnection, container, w, h)) QCoreApplication::exit(EXIT_CLI_OK);
    });
    poll.start(CONTAINER_POLL_MS);

    if (!file.empty() && !OpenStartupFile(theApp, file)) return EXIT_CLI_IO;
    const int nExit = QApplication::exec();
    app.removeNativeEventFilter(&watch);
    return nExit;
}
