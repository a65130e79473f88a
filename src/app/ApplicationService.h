#pragma once
// CApplicationService: the program on the session bus under its desktop id
// org.kestrin.Kestrin, with the desktop's interface
// org.freedesktop.Application on /org/kestrin/Kestrin: the desktop (or a
// second "kestrin FILE") activates the running window and opens files in it
// instead of starting another. The window's document is published beside it
// (CDocumentService).

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <filesystem>

class CMainFrame;

class CApplicationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char* SERVICE_NAME = "org.kestrin.Kestrin";
    static constexpr const char* OBJECT_PATH = "/org/kestrin/Kestrin";

    // What ClaimName found.
    enum EClaim { CLAIM_OWNED, CLAIM_TAKEN, CLAIM_NO_BUS };
    // Asks the session bus for the program's name: owned now, owned by a
    // running Kestrin, or no bus to ask.
    static EClaim ClaimName();
    // Hands the file (empty: none) to the Kestrin that owns the name, which
    // shows its window; false when it could not be reached.
    static bool HandOver(const std::filesystem::path& file);
    // True when the user's settings ask for one window per start
    // ([Window] OneWindowPerStart=true in the window's settings file).
    static bool OneWindowPerStart();

    // Publishes this service and the document's on the bus whose name
    // ClaimName took; pFrame (not owned) must outlive it. False when the
    // objects cannot be registered.
    static bool Publish(CMainFrame* pFrame);

    explicit CApplicationService(CMainFrame* pFrame);

    // A file URI as the path it names (its bytes as they stand); empty for
    // any other URI.
    static std::filesystem::path PathOfUri(const QString& strUri);
    // The URI of an absolute path.
    static QString UriOfPath(const std::filesystem::path& path);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& strAction, const QVariantList& parameter, const QVariantMap& platformData);

private:
    void Raise();

    CMainFrame* m_pFrame;
};
