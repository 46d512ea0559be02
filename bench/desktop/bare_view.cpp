// The engine's floor for the desktop benchmarks: one QWebEngineView window on a persistent
// profile, with none of the program's shell, bridge or page scripts.
//
//   bench_bare_view URL            a 1280x800 window showing URL
//   bench_bare_view --echo URL     the same, plus a bare web channel whose one object echoes
//                                  its argument: the raw page-to-native round trip
//   bench_bare_view --grant-media URL
//                                  the same, granting every camera and microphone request, as
//                                  the program grants the service's: a call's floor
//   bench_bare_view --exit         ends in main(), having loaded the same libraries: the floor
//                                  of any later launch

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class Echo : public QObject {
    Q_OBJECT
  public slots:
    QString echo(const QString& value) { return value; }
};

// The channel's client library, run before the page's own scripts, as the program does.
QWebEngineScript channel_client_script() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

void grant_media(QWebEnginePage& page) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QObject::connect(&page, &QWebEnginePage::permissionRequested,
                     [](QWebEnginePermission permission) {
                         using Type = QWebEnginePermission::PermissionType;
                         const Type type = permission.permissionType();
                         if (type == Type::MediaAudioCapture || type == Type::MediaVideoCapture ||
                             type == Type::MediaAudioVideoCapture) {
                             permission.grant();
                         }
                     });
#else
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested,
                     [&page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         if (feature == QWebEnginePage::MediaAudioCapture ||
                             feature == QWebEnginePage::MediaVideoCapture ||
                             feature == QWebEnginePage::MediaAudioVideoCapture) {
                             page.setFeaturePermission(origin, feature,
                                                       QWebEnginePage::PermissionGrantedByUser);
                         }
                     });
#endif
}

int usage() {
    std::fputs("usage: bench_bare_view [--echo | --grant-media] URL | --exit\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--exit") == 0) {
        return 0;
    }
    const bool echo_channel = argc == 3 && std::strcmp(argv[1], "--echo") == 0;
    const bool media = argc == 3 && std::strcmp(argv[1], "--grant-media") == 0;
    if (argc != 2 && !echo_channel && !media) {
        return usage();
    }
    const QString address = QString::fromLocal8Bit(argv[argc - 1]);

    QCoreApplication::setApplicationName(QStringLiteral("solvarinde-bench-bare-view"));
    QApplication app(argc, argv);
    // The program's profile setting: a named, persistent profile that keeps its cookies.
    QWebEngineProfile profile(QStringLiteral("default"));
    profile.setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    auto page = std::make_unique<QWebEnginePage>(&profile);
    QWebChannel channel;
    Echo echo;
    if (echo_channel) {
        channel.registerObject(QStringLiteral("echo"), &echo);
        page->setWebChannel(&channel, QWebEngineScript::MainWorld);
        page->scripts().insert(channel_client_script());
    }
    if (media) {
        grant_media(*page);
    }
    QWebEngineView view;
    view.setPage(page.get());
    view.resize(1280, 800);
    view.load(QUrl(address));
    view.show();
    const int status = app.exec();
    // The page goes before its profile.
    view.setPage(nullptr);
    page.reset();
    return status;
}

#include "bare_view.moc"
