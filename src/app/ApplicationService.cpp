/*
 * Lets a second start of the program reach the window already running over the D-Bus session bus,
 * and serves such calls in the running one. ClaimName tells whether this process got the service
 * name, and HandOver sends the name's owner an Activate or Open call and waits for the reply.
 * Publish puts the receiving objects on the bus; the slots here act on the main frame they were
 * given. Files travel as URIs, written by UriOfPath and read back by PathOfUri. Loading, printing
 * and closing are queued to the event loop, so the caller is answered first.
 */
#include "app/ApplicationService.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <system_error>

#include "app/DocumentService.h"
#include "doc/KestrinDoc.h"
#include "app/MainFrame.h"
#include "app/WindowSettings.h"

namespace {

constexpr const char* APPLICATION_INTERFACE = "org.freedesktop.Application";
// How long a second start waits for the running window's answer.
constexpr int HAND_OVER_TIMEOUT_MS = 10000;

}  // namespace

// Does not queue for the name, so a process that finds it owned gets CLAIM_TAKEN at once. A failed
// call to the bus counts as having no bus.
CApplicationService::EClaim CApplicationService::ClaimName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return CLAIM_NO_BUS;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(SERVICE_NAME), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return CLAIM_NO_BUS;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? CLAIM_OWNED : CLAIM_TAKEN;
}

bool CApplicationService::HandOver(const std::filesystem::path& file) {
    QVariantMap platformData;
    // The token that lets the running window come to the front.
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    if (const QByteArray id = qgetenv("DESKTOP_STARTUP_ID"); !id.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(id));
    QDBusMessage call;
    if (file.empty()) {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE_NAME), QString::fromLatin1(OBJECT_PATH),
                                              QString::fromLatin1(APPLICATION_INTERFACE), QStringLiteral("Activate"));
        call << platformData;
    } else {
        std::error_code ec;
        // The running window's process may have another working directory, where a relative path
        // would name a different file.
        std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        if (ec) absolute = file;
        call = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE_NAME), QString::fromLatin1(OBJECT_PATH),
                                              QString::fromLatin1(APPLICATION_INTERFACE), QStringLiteral("Open"));
        call << QStringList{UriOfPath(absolute)} << platformData;
    }
    // True means only that the call was accepted: Open replies before its load runs. An error
    // reply, such as Open's for a list without a local file, or a timeout gives false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, HAND_OVER_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool CApplicationService::OneWindowPerStart() {
    const QSettings settings(CWindowSettings::DefaultPath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Window/OneWindowPerStart"), false).toBool();
}

bool CApplicationService::Publish(CMainFrame* pFrame) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The frame becomes its parent and deletes it, so it is not freed here.
    auto* pApplication = new CApplicationService(pFrame);
    auto* pDocument = new CDocumentService(pFrame);
    const auto exports = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    return bus.registerObject(QString::fromLatin1(OBJECT_PATH), pApplication, exports) &&
           bus.registerObject(QString::fromLatin1(CDocumentService::OBJECT_PATH), pDocument, exports);
}

CApplicationService::CApplicationService(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {}

std::filesystem::path CApplicationService::PathOfUri(const QString& strUri) {
    const QUrl url(strUri);
    if (!url.isValid() || url.scheme() != QLatin1String("file")) return {};
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return {};
    // The path's bytes as the URI encodes them, UTF-8 or not.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || path.front() != '/') return {};
    return std::filesystem::path(path.toStdString());
}

QString CApplicationService::UriOfPath(const std::filesystem::path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path.string());
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

void CApplicationService::Raise() {
    if (m_pFrame->isMinimized()) m_pFrame->showNormal();
    m_pFrame->show();
    m_pFrame->raise();
    m_pFrame->activateWindow();
}

void CApplicationService::Activate(const QVariantMap&) { Raise(); }

void CApplicationService::Open(const QStringList& uris, const QVariantMap&) {
    // One document: the first file of the list is the one shown.
    std::filesystem::path file;
    for (const QString& strUri : uris) {
        file = PathOfUri(strUri);
        if (!file.empty()) break;
    }
    if (file.empty()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no local file among the URIs"));
        return;
    }
    Raise();
    // The caller is answered first; the load runs from the window's loop.
    QTimer::singleShot(0, m_pFrame, [this, file] { m_pFrame->OpenDocumentFile(file); });
}

void CApplicationService::ActivateAction(const QString& strAction, const QVariantList&, const QVariantMap&) {
    if (strAction == QLatin1String("print")) {
        // Queued like the load in Open. With m_pFrame as the timer's context, the call is dropped
        // if the frame is gone by then.
        QTimer::singleShot(0, m_pFrame, [this] { m_pFrame->OnFilePrint(); });
    } else if (strAction == QLatin1String("quit")) {
        QTimer::singleShot(0, m_pFrame, [this] { m_pFrame->close(); });
    } else {
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no action %1").arg(strAction));
    }
}
