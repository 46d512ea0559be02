#include <QtTest>

#include <array>
#include <string>

#include "config/build_settings.h"
#include "shell/assets/asset_lookup.h"

using shell::assets::Asset;

namespace {

constexpr unsigned char kBody[] = {'x'};

// A table with more than one entry, so that the order of the candidates shows.
constexpr std::array<Asset, 5> kTable{{
    {"/index.html", "text/html", kBody},
    {"/about.html", "text/html", kBody},
    {"/docs/index.html", "text/html", kBody},
    {"/docs", "text/plain", kBody},
    {"/a b.txt", "text/plain", kBody},
}};

}  // namespace

class AssetLookupTest : public QObject {
    Q_OBJECT
  private slots:
    void resolves_paths_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "/index.html";
        QTest::newRow("root") << "/"
                              << "/index.html";
        QTest::newRow("index itself") << "/index.html"
                                      << "/index.html";
        QTest::newRow("html appended") << "/about"
                                       << "/about.html";
        QTest::newRow("trailing slash dropped") << "/about/"
                                                << "/about.html";
        QTest::newRow("exact path before index") << "/docs"
                                                 << "/docs";
        QTest::newRow("query and fragment dropped") << "/about?x=1#top"
                                                    << "/about.html";
        QTest::newRow("percent-decoded") << "/a%20b.txt"
                                         << "/a b.txt";
        QTest::newRow("folder index") << "/docs/"
                                      << "/docs";
        QTest::newRow("unknown falls back") << "/no/such/thing"
                                            << "/index.html";
        QTest::newRow("only one slash dropped") << "/about//"
                                                << "/index.html";
        QTest::newRow("broken escape kept") << "/%zz"
                                            << "/index.html";
        QTest::newRow("escape at end") << "/about%"
                                       << "/index.html";
    }
    void resolves_paths() {
        QFETCH(QString, request);
        QFETCH(QString, expected);
        const std::string path = request.toStdString();
        const Asset* asset = shell::assets::lookup(path, kTable);
        QVERIFY(asset != nullptr);
        QCOMPARE(QString::fromUtf8(asset->key.data(), asset->key.size()), expected);
    }

    void no_index_means_nothing() {
        const std::array<Asset, 1> table{{{"/about.html", "text/html", kBody}}};
        QCOMPARE(shell::assets::lookup("/missing", table), nullptr);
        QVERIFY(shell::assets::lookup("/about", table) != nullptr);
    }

    void every_path_of_the_built_in_table_is_the_start_page_data() {
        QTest::addColumn<QString>("request");
        QTest::newRow("root") << "/";
        QTest::newRow("index") << "/index.html";
        QTest::newRow("deep") << "/meeting/room/42/";
        QTest::newRow("query") << "/?next=/x";
    }
    void every_path_of_the_built_in_table_is_the_start_page() {
        QFETCH(QString, request);
        const std::string path = request.toStdString();
        const Asset* asset = shell::assets::lookup(path, shell::assets::builtin_assets());
        QVERIFY(asset != nullptr);
        QCOMPARE(std::string(asset->key), std::string("/index.html"));
        QCOMPARE(std::string(asset->mime_type), std::string("text/html"));
    }

    void start_page_forwards_to_the_service_in_three_places() {
        const Asset* page = shell::assets::lookup("/", shell::assets::builtin_assets());
        QVERIFY(page != nullptr);
        const QString html = QString::fromLatin1(reinterpret_cast<const char*>(page->bytes.data()),
                                                 static_cast<qsizetype>(page->bytes.size()));
        const QString target =
            QString::fromUtf8(config::service_base_url.data(), config::service_base_url.size()) +
            "/";
        QVERIFY(html.contains("content=\"0;url=" + target + "\""));
        QCOMPARE(html.count("\"" + target + "\""), 1);  // the script's one target
        QVERIFY(html.contains("window.location.replace(target)"));
        QVERIFY(html.contains("window.location.href = target"));
        QVERIFY(!html.contains("@SERVICE_BASE_URL@"));
        QVERIFY(html.startsWith("<!doctype html>"));
    }
};

QTEST_GUILESS_MAIN(AssetLookupTest)
#include "test_asset_lookup.moc"
