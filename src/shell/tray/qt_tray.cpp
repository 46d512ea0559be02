#include "shell/tray/qt_tray.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <utility>

#include "shell/tray/tray_event_mapping.h"
#if !defined(Q_OS_MACOS)
#include "shell/tray/tray_host_monitor.h"
#endif

namespace shell {

namespace {

class QtMenuItem : public MenuItem {
  public:
    QtMenuItem(std::string id, QAction* action) : id_(std::move(id)), action_(action) {}
    ~QtMenuItem() override { delete action_.data(); }
    std::string id() const override { return id_; }
    QAction* action() const { return action_.data(); }

  private:
    std::string id_;
    QPointer<QAction> action_;
};

class QtMenu : public Menu {
  public:
    QtMenu(std::unique_ptr<QMenu> menu, std::vector<std::shared_ptr<MenuItem>> items)
        : menu_(std::move(menu)), items_(std::move(items)) {}
    QMenu* menu() const { return menu_.get(); }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

  private:
    std::unique_ptr<QMenu> menu_;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

class QtImage : public Image {
  public:
    explicit QtImage(QImage image) : image_(std::move(image)) {}
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

// A figure drawn by alpha alone takes the panel's colour on macOS. Linux panels have no such
// notion, and a black figure vanishes on a dark panel, so it is painted in the logo's violet,
// whose contrast is about 4.6:1 against white and against black alike.
QIcon template_icon(const QImage& figure) {
    QIcon icon;
#if defined(Q_OS_MACOS)
    icon = QIcon(QPixmap::fromImage(figure));
    icon.setIsMask(true);
#else
    QImage tinted = figure.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), QColor(0x7c, 0x5b, 0xef));
    painter.end();
    icon = QIcon(QPixmap::fromImage(tinted));
#endif
    return icon;
}

}  // namespace

QtTray::QtTray(AppHandle& app) : app_(app) {
#if !defined(Q_OS_MACOS)
    // Wayland has no XEmbed trays.
    const bool embedded_trays_possible =
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    host_ = new TrayHostMonitor(QDBusConnection::sessionBus(), embedded_trays_possible, this);
    connect(host_, &TrayHostMonitor::icon_can_be_made, this, &QtTray::make_waiting_icons);
#endif
}

QtTray::~QtTray() {
    for (TrayIcon& tray_icon : icons_) {
        tray_icon.icon->hide();
    }
}

void QtTray::set_attention(bool on) {
    if (attention_ == on) {
        return;
    }
    attention_ = on;
    for (TrayIcon& tray_icon : icons_) {
        tray_icon.icon->setIcon(on ? tray_icon.attention : tray_icon.normal);
    }
}

void QtTray::set_tooltip_note(const void* owner, const QString& note) {
    std::erase_if(notes_, [owner](const auto& entry) { return entry.first == owner; });
    if (!note.isEmpty()) {
        notes_.emplace_back(owner, note);
    }
    for (TrayIcon& tray_icon : icons_) {
        tray_icon.icon->setToolTip(tooltip_with_notes(tray_icon.tooltip));
    }
}

QString QtTray::tooltip_with_notes(const QString& tooltip) const {
    QString text = tooltip;
    for (const auto& entry : notes_) {
        text += QLatin1Char('\n') + entry.second;
    }
    return text;
}

Result<std::shared_ptr<MenuItem>> QtTray::create_menu_item(std::string id, std::string text,
                                                           bool enabled) {
    if (id.empty()) {
        return failure("a menu item needs an identifier");
    }
    auto* action = new QAction(QString::fromStdString(text));
    action->setEnabled(enabled);
    action->setData(QString::fromStdString(id));
    return std::make_shared<QtMenuItem>(std::move(id), action);
}

Result<std::shared_ptr<MenuItem>> QtTray::create_check_menu_item(std::string id, std::string text,
                                                                 bool checked) {
    auto item = create_menu_item(std::move(id), std::move(text), true);
    if (item) {
        QAction* action = static_cast<QtMenuItem*>(item->get())->action();
        action->setCheckable(true);
        action->setChecked(checked);
    }
    return item;
}

QAction* QtTray::find_action(std::string_view id) const {
    for (const auto& menu : menus_) {
        for (const auto& item : static_cast<QtMenu*>(menu.get())->items()) {
            if (item->id() == id) {
                return static_cast<QtMenuItem*>(item.get())->action();
            }
        }
    }
    return nullptr;
}

Result<> QtTray::set_menu_item_checked(std::string_view id, bool checked) {
    QAction* action = find_action(id);
    if (action == nullptr || !action->isCheckable()) {
        return failure("the tray has no menu item \"" + std::string(id) + "\" with a check mark");
    }
    action->setChecked(checked);
    return {};
}

bool QtTray::host_present() {
    // The menu bar of macOS is always there.
    return host_ == nullptr || host_->present();
}

Result<std::shared_ptr<Menu>> QtTray::create_menu(std::vector<std::shared_ptr<MenuItem>> items) {
    auto menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
        auto* qt_item = dynamic_cast<QtMenuItem*>(item.get());
        if (qt_item == nullptr || qt_item->action() == nullptr) {
            return failure("menu item \"" + (item ? item->id() : std::string()) +
                           "\" was not made by this tray");
        }
        menu->addAction(qt_item->action());
    }
    return std::make_shared<QtMenu>(std::move(menu), std::move(items));
}

Result<std::shared_ptr<Image>> QtTray::decode_png(std::span<const unsigned char> bytes) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG")) {
        return failure("the tray image is not a readable PNG image");
    }
    return std::make_shared<QtImage>(std::move(image));
}

Result<> QtTray::create_tray_icon(TrayIconSettings settings) {
    auto* image = dynamic_cast<QtImage*>(settings.icon.get());
    if (image == nullptr) {
        return failure("tray icon \"" + settings.id + "\" has no image");
    }
    QtMenu* menu = settings.menu ? dynamic_cast<QtMenu*>(settings.menu.get()) : nullptr;
    if (settings.menu && menu == nullptr) {
        return failure("tray icon \"" + settings.id + "\" has a menu not made by this tray");
    }

    if (menu != nullptr) {
        menus_.push_back(settings.menu);
    }
#if !defined(Q_OS_MACOS)
    // Told of changes while the icon waits too: a start in the tray must show the window when
    // the session turns out to have no tray.
    if (settings.on_host_change) {
        connect(
            host_, &TrayHostMonitor::changed, this,
            [this, handler = settings.on_host_change](bool present) { handler(app_, present); });
    }
    if (!waiting_icons_.empty() || host_->icon_must_wait()) {
        waiting_icons_.push_back(std::move(settings));
        return {};
    }
#endif
    make_icon(std::move(settings));
    return {};
}

void QtTray::make_waiting_icons() {
    for (TrayIconSettings& settings : std::exchange(waiting_icons_, {})) {
        make_icon(std::move(settings));
    }
}

void QtTray::make_icon(TrayIconSettings settings) {
    auto* image = static_cast<QtImage*>(settings.icon.get());
    auto* menu = static_cast<QtMenu*>(settings.menu.get());
#if !defined(Q_OS_MACOS)
    // Qt picks the icon's protocol from the session's tray when the first icon is made.
    host_->note_icon_created();
#endif
    auto icon = std::make_unique<QSystemTrayIcon>();
    icon->setObjectName(QString::fromStdString(settings.id));
    const QIcon normal = settings.icon_is_template ? template_icon(image->image())
                                                   : QIcon(QPixmap::fromImage(image->image()));
    // The shell's own figure with a dot, drawn like a template figure.
    const QIcon attention = template_icon(QImage(QStringLiteral(":/icons/tray-attention.png")));
    icon->setIcon(attention_ ? attention : normal);
    const QString tooltip = QString::fromStdString(settings.tooltip);
    icon->setToolTip(tooltip_with_notes(tooltip));

    if (settings.on_tray_event) {
        connect(icon.get(), &QSystemTrayIcon::activated, this,
                [this, handler = settings.on_tray_event](QSystemTrayIcon::ActivationReason reason) {
                    if (auto event = tray_event_from(reason)) {
                        handler(app_, *event);
                    }
                });
    }
    icon->show();
    // Set after show(): the StatusNotifierItem backend warns otherwise.
    if (menu != nullptr) {
        icon->setContextMenu(menu->menu());
        if (settings.on_menu_event) {
            connect(menu->menu(), &QMenu::triggered, this,
                    [this, handler = settings.on_menu_event](QAction* action) {
                        handler(app_, action->data().toString().toStdString());
                    });
        }
        if (settings.on_menu_opening) {
            connect(menu->menu(), &QMenu::aboutToShow, this,
                    [this, handler = settings.on_menu_opening] { handler(app_); });
        }
    }
    icons_.push_back(TrayIcon{std::move(icon), normal, attention, tooltip});
}

}  // namespace shell
