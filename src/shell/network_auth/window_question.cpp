#include "shell/network_auth/window_question.h"

#include <QDialog>
#include <QPointer>
#include <QWebEngineLoadingInfo>

#include <optional>

#include "shell/network_auth/question_rules.h"
#include "shell/window/web_page.h"

namespace shell::network_auth {

QuestionEnd ask_in_window(QDialog& dialog, WebPage& page,
                          const std::function<void(QuestionEnd)>& ended) {
    const QuestionOwner owner = question_owner(page.document());
    std::optional<QuestionEnd> end;
    bool withdrawn = false;
    QPointer<QDialog> guard(&dialog);
    const auto finish = [&](QuestionEnd how) {
        if (!end) {
            end = how;
            if (ended) {
                ended(how);
            }
        }
    };
    const auto withdraw = [&] {
        if (guard && !end) {
            withdrawn = true;
            guard->reject();
        }
    };
    const auto check = [&] {
        if (!question_stands(owner, page.document())) {
            withdraw();
        }
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(&page, &QWebEnginePage::loadingChanged, &dialog, check),
        QObject::connect(&page, &QWebEnginePage::urlChanged, &dialog, check),
        QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &dialog, withdraw),
        QObject::connect(&dialog, &QDialog::finished, &dialog,
                         [&](int result) {
                             finish(withdrawn                     ? QuestionEnd::Withdrawn
                                    : result == QDialog::Accepted ? QuestionEnd::Accepted
                                                                  : QuestionEnd::Cancelled);
                         }),
    };
    dialog.exec();
    if (guard) {
        for (const auto& connection : connections) {
            QObject::disconnect(connection);
        }
    }
    // A dialog deleted with its window ends without finishing.
    finish(QuestionEnd::Withdrawn);
    return *end;
}

}  // namespace shell::network_auth
