#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "shell/network_auth/sign_in_dialog.h"
#include "shell/network_auth/sign_in_text.h"

using namespace shell::network_auth;

namespace {

SignInText site_text() {
    return sign_in_text({Challenger::Site, "", 0, "http://meet.test", "<b>Team</b>"}, false);
}

}  // namespace

// The sign-in question from the keyboard, on the offscreen platform.
class SignInDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void answers_from_the_keyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter signs in") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void answers_from_the_keyboard() {
        QFETCH(int, key);
        QFETCH(int, result);
        QWidget window;
        window.show();
        SignInDialog dialog(window, site_text(), "");
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto fields = dialog.findChildren<QLineEdit*>();
        QCOMPARE(fields.size(), 2);
        QLineEdit* user = fields[0]->echoMode() == QLineEdit::Password ? fields[1] : fields[0];
        QLineEdit* password = user == fields[0] ? fields[1] : fields[0];
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(QApplication::focusWidget(), user);
        QTest::keyClicks(user, "alice");
        QTest::keyClick(user, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), password);
        QTest::keyClicks(password, "s3cret");
        QTest::keyClick(password, static_cast<Qt::Key>(key));
        QCOMPARE(dialog.result(), result);
        QVERIFY(!dialog.isVisible());
        if (result == QDialog::Accepted) {
            QCOMPARE(dialog.credential(), (Credential{"alice", "s3cret"}));
        }
        // The password does not stay in the closed dialog's field.
        QVERIFY(password->text().isEmpty());
    }

    void shows_the_servers_text_as_text() {
        QWidget window;
        SignInDialog dialog(window, site_text(), "");
        bool realm_seen = false;
        bool warning_seen = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->buddy() != nullptr) {
                continue;  // a field's own label
            }
            QCOMPARE(label->textFormat(), Qt::PlainText);
            realm_seen = realm_seen || label->text().contains("<b>Team</b>");
            warning_seen = warning_seen || label->text().contains("unencrypted");
        }
        QVERIFY(realm_seen);
        QVERIFY(warning_seen);
        // Only a proxy's credential is offered to the keyring.
        QVERIFY(dialog.findChildren<QCheckBox*>().isEmpty());
    }

    void after_a_refusal_the_password_has_the_focus() {
        QWidget window;
        window.show();
        const SignInText text = sign_in_text({Challenger::Proxy, "p", 3128, "", ""}, true);
        SignInDialog dialog(window, text, "alice");
        dialog.set_remember(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(focused != nullptr);
        QCOMPARE(focused->echoMode(), QLineEdit::Password);
        QTest::keyClicks(focused, "again");
        QTest::keyClick(focused, Qt::Key_Enter);
        QCOMPARE(dialog.credential(), (Credential{"alice", "again"}));
        QVERIFY(dialog.remember());
    }
};

QTEST_MAIN(SignInDialogTest)
#include "test_sign_in_dialog.moc"
