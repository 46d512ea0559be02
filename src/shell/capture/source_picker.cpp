#include "shell/capture/source_picker.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

#include <QDialog>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineDesktopMediaRequest>

#include <utility>

namespace shell::capture {

PickedSource pick_desktop_source(QWidget& window, const QWebEngineDesktopMediaRequest& request,
                                 const QString& host) {
    // On the heap: the window may go while the dialog runs, and its children with it.
    QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Choose what to share"));
    auto* layout = new QVBoxLayout(dialog);
    auto* intro = new QLabel(QStringLiteral("Choose the screen or the window to share with %1. "
                                            "Everything it shows is shared.")
                                 .arg(host));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The engine fills both lists as it finds the sources, and the views follow.
    auto* screens = new QListView(dialog);
    screens->setModel(request.screensModel());
    auto* windows = new QListView(dialog);
    windows->setModel(request.windowsModel());
    layout->addWidget(new QLabel(QStringLiteral("Screens")));
    layout->addWidget(screens);
    layout->addWidget(new QLabel(QStringLiteral("Windows")));
    layout->addWidget(windows);

    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* share = buttons->addButton(QStringLiteral("&Share"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    share->setEnabled(false);
    cancel->setDefault(true);
    cancel->setFocus();
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // One source at a time: a choice in one list clears the other.
    for (auto [list, other] : {std::pair{screens, windows}, std::pair{windows, screens}}) {
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, dialog,
                         [list, other, share] {
                             if (list->selectionModel()->hasSelection()) {
                                 other->clearSelection();
                             }
                             share->setEnabled(list->selectionModel()->hasSelection() ||
                                               other->selectionModel()->hasSelection());
                         });
    }

    // The first screen, the primary one, is chosen until the user chooses another source.
    const auto choose_first_screen = [screens] {
        if (!screens->selectionModel()->hasSelection() && screens->model()->rowCount() > 0) {
            screens->setCurrentIndex(screens->model()->index(0, 0));
        }
    };
    choose_first_screen();
    QObject::connect(screens->model(), &QAbstractItemModel::rowsInserted, dialog,
                     choose_first_screen);

    const int result = dialog->exec();
    if (!dialog) {
        return {};  // the window went, and the page with it
    }
    PickedSource picked;
    picked.screens_offered = screens->model()->rowCount();
    picked.windows_offered = windows->model()->rowCount();
    const QModelIndexList screen = screens->selectionModel()->selectedIndexes();
    const QModelIndexList shown_window = windows->selectionModel()->selectedIndexes();
    delete dialog;
    if (result == QDialog::Accepted && !screen.isEmpty()) {
        picked.chosen = true;
        picked.source =
            QStringLiteral("screen \"%1\"").arg(screen.first().data(Qt::DisplayRole).toString());
        request.selectScreen(screen.first());
    } else if (result == QDialog::Accepted && !shown_window.isEmpty()) {
        picked.chosen = true;
        // Not its title, which is another program's and may say what the user works on.
        picked.source = QStringLiteral("a window");
        request.selectWindow(shown_window.first());
    } else {
        request.cancel();
    }
    return picked;
}

PickedSource take_portal_source(const QWebEngineDesktopMediaRequest& request) {
    QAbstractListModel* screens = request.screensModel();
    PickedSource picked;
    picked.screens_offered = screens->rowCount();
    picked.windows_offered = request.windowsModel()->rowCount();
    if (picked.screens_offered == 0) {
        request.cancel();
        return picked;
    }
    request.selectScreen(screens->index(0));
    picked.chosen = true;
    picked.source = QStringLiteral("the portal's source");
    return picked;
}

}  // namespace shell::capture

#endif
