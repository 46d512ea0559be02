#include <QtTest>

#include "fake_app.h"
#include "lib/deep_link_router.h"

namespace {

constexpr std::string_view kBase = "https://meet.example";
const QString kRedeem = "https://meet.example/api/auth/desktop-redeem?token=";

struct Routed {
    QStringList lines;
    QStringList navigations;
    QStringList log;
};

Routed route(fake::App& app, const QStringList& links) {
    std::vector<url::Url> urls;
    for (const QString& link : links) {
        auto parsed = url::parse(link.toStdString());
        if (!parsed) {
            qFatal("fixture link does not parse: %s", qPrintable(link));
        }
        urls.push_back(*parsed);
    }
    Routed routed;
    app::route_deep_links(app, urls, kBase, [&](std::string_view line) {
        routed.lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    });
    for (const auto& navigation : app.navigations) {
        routed.navigations << QString::fromStdString(navigation);
    }
    for (const auto& entry : app.log) {
        routed.log << QString::fromStdString(entry);
    }
    return routed;
}

QString repeat(const QString& text, int times) {
    return text.repeated(times);
}

}  // namespace

class DeepLinkRouterTest : public QObject {
    Q_OBJECT
  private slots:
    void outcomes_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("line");      // the diagnostic, or empty
        QTest::addColumn<QString>("redeemed");  // the encoded token navigated to, or empty

        const QString no_token = "[deep-link] auth/done arrived without ?token=";
        const QString bad_length =
            "[deep-link] auth/done token is empty or absurdly long; ignoring";

        QTest::newRow("letters and digits") << "solvarinde://auth/done?token=abc123XYZ"
                                            << ""
                                            << "abc123XYZ";
        QTest::newRow("full stop and tilde") << "solvarinde://auth/done?token=a.b~c"
                                             << ""
                                             << "a%2Eb%7Ec";
        QTest::newRow("plus is a space") << "solvarinde://auth/done?token=a+b"
                                         << ""
                                         << "a%20b";
        QTest::newRow("escaped letters arrive as letters") << "solvarinde://auth/done?token=%61%62c"
                                                           << ""
                                                           << "abc";
        QTest::newRow("e acute") << "solvarinde://auth/done?token=%C3%A9"
                                 << ""
                                 << "%C3%A9";
        QTest::newRow("hyphen and underscore") << "solvarinde://auth/done?token=a-b_c"
                                               << ""
                                               << "a-b_c";
        QTest::newRow("escaped percent, slash, ampersand")
            << "solvarinde://auth/done?token=%25%2F%26%3D"
            << ""
            << "%25%2F%26%3D";
        QTest::newRow("invalid UTF-8 becomes U+FFFD") << "solvarinde://auth/done?token=%FF"
                                                      << ""
                                                      << "%EF%BF%BD";
        QTest::newRow("first token pair wins") << "solvarinde://auth/done?token=one&token=two"
                                               << ""
                                               << "one";
        QTest::newRow("empty pieces skipped") << "solvarinde://auth/done?&&x=1&&token=t&"
                                              << ""
                                              << "t";
        QTest::newRow("escaped name counts") << "solvarinde://auth/done?%74oken=t"
                                             << ""
                                             << "t";
        QTest::newRow("capital scheme") << "SOLVARINDE://auth/done?token=t"
                                        << ""
                                        << "t";
        QTest::newRow("port is not looked at") << "solvarinde://auth:4444/done?token=t"
                                               << ""
                                               << "t";
        QTest::newRow("credentials and fragment not looked at")
            << "solvarinde://u:p@auth/done?token=t#frag"
            << ""
            << "t";
        QTest::newRow("256 bytes")
            << "solvarinde://auth/done?token=" + repeat("a", 256) << "" << repeat("a", 256);
        QTest::newRow("128 e acute are 256 bytes")
            << "solvarinde://auth/done?token=" + repeat("%C3%A9", 128) << ""
            << repeat("%C3%A9", 128);

        QTest::newRow("other scheme")
            << "https://auth/done?token=secret"
            << "[deep-link] ignoring non-solvarinde url: https://auth/done?token=secret"
            << "";
        QTest::newRow("file url") << "file:///etc/passwd"
                                  << "[deep-link] ignoring non-solvarinde url: file:///etc/passwd"
                                  << "";
        QTest::newRow("capital host") << "solvarinde://AUTH/done?token=t"
                                      << "[deep-link] unknown route: host=AUTH path=/done"
                                      << "";
        QTest::newRow("trailing slash") << "solvarinde://auth/done/?token=t"
                                        << "[deep-link] unknown route: host=auth path=/done/"
                                        << "";
        QTest::newRow("no host") << "solvarinde:auth/done?token=t"
                                 << "[deep-link] unknown route: host= path=auth/done"
                                 << "";
        QTest::newRow("other route") << "solvarinde://meet/join?token=t"
                                     << "[deep-link] unknown route: host=meet path=/join"
                                     << "";
        QTest::newRow("empty host") << "solvarinde:///done?token=t"
                                    << "[deep-link] unknown route: host= path=/done"
                                    << "";
        QTest::newRow("no query") << "solvarinde://auth/done" << no_token << "";
        QTest::newRow("no token pair") << "solvarinde://auth/done?code=t" << no_token << "";
        QTest::newRow("token only in fragment")
            << "solvarinde://auth/done#token=t" << no_token << "";
        QTest::newRow("capital name") << "solvarinde://auth/done?TOKEN=t" << no_token << "";
        QTest::newRow("no equals sign") << "solvarinde://auth/done?token" << bad_length << "";
        QTest::newRow("empty value") << "solvarinde://auth/done?token=" << bad_length << "";
        QTest::newRow("first pair empty wins")
            << "solvarinde://auth/done?token=&token=t" << bad_length << "";
        QTest::newRow("257 bytes")
            << "solvarinde://auth/done?token=" + repeat("a", 257) << bad_length << "";
        QTest::newRow("129 e acute are 258 bytes")
            << "solvarinde://auth/done?token=" + repeat("%C3%A9", 129) << bad_length << "";
    }
    void outcomes() {
        QFETCH(QString, link);
        QFETCH(QString, line);
        QFETCH(QString, redeemed);
        fake::App app;
        const Routed routed = route(app, {link});
        if (redeemed.isEmpty()) {
            QCOMPARE(routed.lines, QStringList{line});
            QVERIFY(routed.navigations.isEmpty());
            // Refused links never reach the window.
            QVERIFY(!routed.log.contains("show:main"));
        } else {
            QVERIFY2(routed.lines.isEmpty(), qPrintable(routed.lines.join('|')));
            QCOMPARE(routed.navigations, QStringList{kRedeem + redeemed});
            QCOMPARE(routed.log,
                     (QStringList{"find:main", "show:main", "set_focus:main", "navigate:main"}));
        }
    }

    void token_never_reaches_the_diagnostics_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("failing");
        QTest::newRow("unknown route") << "solvarinde://auth/other?token=SECRETTOKEN"
                                       << "";
        QTest::newRow("capital host") << "solvarinde://AUTH/done?token=SECRETTOKEN"
                                      << "";
        QTest::newRow("too long") << "solvarinde://auth/done?token=SECRETTOKEN" + repeat("x", 300)
                                  << "";
        QTest::newRow("no window") << "solvarinde://auth/done?token=SECRETTOKEN"
                                   << "no-window";
        QTest::newRow("navigation fails") << "solvarinde://auth/done?token=SECRETTOKEN"
                                          << "navigate";
    }
    void token_never_reaches_the_diagnostics() {
        QFETCH(QString, link);
        QFETCH(QString, failing);
        fake::App app;
        if (failing == "no-window") {
            app.windows.clear();
        } else if (!failing.isEmpty()) {
            app.failing = {failing.toStdString()};
        }
        const Routed routed = route(app, {link});
        QCOMPARE(routed.lines.size(), 1);
        QVERIFY2(!routed.lines.front().contains("SECRETTOKEN"), qPrintable(routed.lines.front()));
        QVERIFY(!routed.lines.front().contains("desktop-redeem"));
    }

    void missing_window_drops_the_redeem() {
        fake::App app;
        app.windows.clear();
        const Routed routed = route(app, {"solvarinde://auth/done?token=t"});
        QCOMPARE(routed.lines, QStringList{"[deep-link] no main window; dropping redeem"});
        QCOMPARE(routed.log, QStringList{"find:main"});
    }

    void failing_show_and_focus_do_not_stop_the_redeem() {
        fake::App app;
        app.failing = {"show", "set_focus"};
        const Routed routed = route(app, {"solvarinde://auth/done?token=t"});
        QVERIFY(routed.lines.isEmpty());
        QCOMPARE(routed.navigations, QStringList{kRedeem + "t"});
    }

    void an_unparsable_redeem_url_is_reported_after_the_window_came_forward() {
        // The redeem URL is built on the service base URL; one that cannot be parsed (a build
        // setting the configure step would refuse) gives message 6, never the URL itself.
        fake::App app;
        std::vector<url::Url> urls{*url::parse("solvarinde://auth/done?token=SECRETTOKEN")};
        QStringList lines;
        app::route_deep_links(app, urls, "https://exa mple.test", [&](std::string_view line) {
            lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        });
        QCOMPARE(lines, QStringList{"[deep-link] could not parse redeem url: invalid host: "
                                    "forbidden code point"});
        QVERIFY(app.navigations.empty());
        QCOMPARE(app.log, (std::vector<std::string>{"find:main", "show:main", "set_focus:main"}));
    }

    void failing_navigation_is_reported() {
        fake::App app;
        app.failing = {"navigate"};
        const Routed routed = route(app, {"solvarinde://auth/done?token=t"});
        QCOMPARE(routed.lines, QStringList{"[deep-link] window.navigate failed: navigate failed"});
    }

    void a_delivery_is_handled_in_order() {
        fake::App app;
        const Routed routed =
            route(app, {"file:///tmp/x", "solvarinde://auth/done?token=first",
                        "solvarinde://auth/done", "solvarinde://auth/done?token=second"});
        QCOMPARE(routed.lines,
                 (QStringList{"[deep-link] ignoring non-solvarinde url: file:///tmp/x",
                              "[deep-link] auth/done arrived without ?token="}));
        // Both valid links are redeemed; the later one is what remains in the window.
        QCOMPARE(routed.navigations, (QStringList{kRedeem + "first", kRedeem + "second"}));
    }

    void encoding_copies_only_the_safe_bytes() {
        std::string every_byte;
        for (int byte = 0; byte < 256; ++byte) {
            every_byte.push_back(static_cast<char>(byte));
        }
        const std::string encoded = app::encode_token(every_byte);
        QCOMPARE(encoded.size(), std::size_t{64 + 3 * (256 - 64)});
        QVERIFY(encoded.find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_%") ==
                std::string::npos);
        QCOMPARE(app::encode_token(std::string("a. b\0", 5)), std::string("a%2E%20b%00"));
    }
};

QTEST_GUILESS_MAIN(DeepLinkRouterTest)
#include "test_deep_link_router.moc"
