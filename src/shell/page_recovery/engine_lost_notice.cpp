#include "shell/page_recovery/engine_lost_notice.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/page_recovery/reload_policy.h"

namespace shell::page_recovery {

EngineLostNotice::EngineLostNotice(QWidget& window, const QString& product_name)
    : QWidget(&window) {
    const EngineLostText text = engine_lost_text(product_name.toStdString());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* heading = new QLabel(QString::fromStdString(text.heading), this);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    heading->setFont(font);
    auto* reason = new QLabel(QString::fromStdString(text.reason), this);
    reason->setWordWrap(true);
    for (QLabel* label : {heading, reason}) {
        // Plain text: nothing here is markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    auto* button = new QPushButton(QString::fromStdString(text.button), this);
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    connect(button, &QPushButton::clicked, this, &EngineLostNotice::restart_asked);

    // The dead page behind takes no input: the keyboard's focus stays on the button.
    for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != this) {
            other->setEnabled(false);
        }
    }
    setGeometry(window.rect());
    window.installEventFilter(this);
    show();
    raise();
    button->setFocus();
}

bool EngineLostNotice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace shell::page_recovery
