// Renders the built-in start page twice in one web engine, frozen at one moment of its
// animations: as built, and with its colour fields drawn the reference way (a blur filter over a
// hard-edged disc). test_start_page_look.py compares the two pictures.
//
//   start_page_look DIR MILLISECONDS   writes DIR/page.ppm and DIR/reference.ppm, 1280x800

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <optional>

#include "shell/assets/asset_lookup.h"
#include "shell/assets/asset_table.h"
#include "shell/rendering/apply_rendering.h"

namespace {

// The fields as they were first drawn: a disc fading out at 70% of its radius, blurred by 80px,
// drifting by a transform. It overrides whatever the page draws them with.
constexpr char kReferenceFields[] = R"(<style>
  .field { position: absolute !important; inset: auto !important; width: 60vw !important;
    height: 60vw !important; border-radius: 50%; filter: blur(80px); opacity: .45 !important;
    background-size: auto !important; background-position: 0 0 !important; }
  .field.one { top: -10% !important; left: -10% !important;
    background-image: radial-gradient(closest-side,#5b8def,transparent 70%) !important;
    animation: reference-drift1 18s ease-in-out infinite !important; }
  .field.two { bottom: -15% !important; right: -10% !important;
    background-image: radial-gradient(closest-side,#9b6cf4,transparent 70%) !important;
    animation: reference-drift2 22s ease-in-out infinite !important; }
  @keyframes reference-drift1 {
    0%, 100% { transform: translate(0,0); } 50% { transform: translate(40px,30px); } }
  @keyframes reference-drift2 {
    0%, 100% { transform: translate(0,0); } 50% { transform: translate(-30px,-40px); } }
</style>
</head>)";

// Every animation, the ellipsis' too, held at the given moment; the title changes once a frame
// with them held has been produced. First the animations that end (the pop, the fade-in) run to
// their end: content that an opacity animation brings in from 0 is not a first contentful paint
// while it runs, and newer engines (Qt 6.8) show nothing of a page before its first contentful
// paint, so a page held early in its pop would stay blank.
constexpr char kFreeze[] = R"((function (at) {
  var ending = document.getAnimations().filter(function (animation) {
    return animation.effect.getComputedTiming().endTime !== Infinity;
  });
  Promise.all(ending.map(function (animation) { return animation.finished; })).then(function () {
    document.getAnimations().forEach(function (animation) {
      animation.pause();
      animation.currentTime = at;
    });
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { document.title = "frozen " + at; });
    });
  });
})(%1))";

// Stays on the page it was given: the start page's forward to the service is refused.
class StayingPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool) override {
        return !std::exchange(loaded_once_, true);
    }

  private:
    bool loaded_once_ = false;
};

bool wait_for(QWebEnginePage* sender, auto signal, int timeout_ms) {
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// The window's picture once two grabs in a row agree: the frozen frame has reached the window.
std::optional<QImage> settled_picture(QWebEngineView& view) {
    QImage last;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QImage now = view.grab().toImage().convertToFormat(QImage::Format_RGB888);
        if (!last.isNull() && now == last) {
            return now;
        }
        last = std::move(now);
    }
    return std::nullopt;
}

std::optional<QImage> render(QWebEngineProfile& profile, const QString& html, int at_ms) {
    QWebEngineView view;
    StayingPage page(&profile);
    view.setPage(&page);
    view.resize(1280, 800);
    view.show();
    page.setHtml(html, QUrl(QStringLiteral("http://start-page.invalid/")));
    if (!wait_for(&page, &QWebEnginePage::loadFinished, 30000)) {
        std::fputs("start_page_look: the page did not load\n", stderr);
        return std::nullopt;
    }
    page.runJavaScript(QString::fromLatin1(kFreeze).arg(at_ms));
    const QString frozen = QStringLiteral("frozen %1").arg(at_ms);
    while (page.title() != frozen) {
        if (!wait_for(&page, &QWebEnginePage::titleChanged, 30000)) {
            std::fputs("start_page_look: the animations were not frozen\n", stderr);
            return std::nullopt;
        }
    }
    auto picture = settled_picture(view);
    view.setPage(nullptr);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's rendering path, as this machine and SOLVARINDE_MEET_RENDERING choose it.
    auto rendering = shell::rendering::choose_for_this_machine(std::nullopt);
    if (!rendering) {
        std::fprintf(stderr, "start_page_look: %s\n", rendering.error().c_str());
        return 2;
    }
    shell::rendering::apply(*rendering);
    QApplication app(argc, argv);
    bool number = false;
    const int at_ms = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&number) : 0;
    if (!number) {
        std::fputs("usage: start_page_look DIR MILLISECONDS\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    const auto* asset = shell::assets::lookup("/", shell::assets::builtin_assets());
    if (asset == nullptr) {
        std::fputs("start_page_look: no built-in start page\n", stderr);
        return 1;
    }
    const QString page_html = QString::fromUtf8(reinterpret_cast<const char*>(asset->bytes.data()),
                                                static_cast<qsizetype>(asset->bytes.size()));
    QString reference_html = page_html;
    reference_html.replace(QStringLiteral("</head>"), QString::fromLatin1(kReferenceFields));

    QWebEngineProfile profile;  // off the record
    const auto page = render(profile, page_html, at_ms);
    const auto reference = render(profile, reference_html, at_ms);
    if (!page || !reference) {
        return 1;
    }
    if (!page->save(out.filePath(QStringLiteral("page.ppm"))) ||
        !reference->save(out.filePath(QStringLiteral("reference.ppm")))) {
        std::fputs("start_page_look: could not write the pictures\n", stderr);
        return 1;
    }
    return 0;
}
