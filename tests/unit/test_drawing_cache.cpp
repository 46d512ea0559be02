#include <QtTest>

#include <QIcon>
#include <QPixmap>

#include "shell/memory/drawing_cache.h"

class DrawingCacheTest : public QObject {
    Q_OBJECT
  private slots:
    void drops_the_copies_that_drawing_the_window_icon_left() {
        // The window system gets the window icon drawn at each of its sizes; each drawing that
        // had to be scaled is new, and the cache keeps the only other reference to it.
        QPixmap figure(32, 32);
        figure.fill(Qt::darkBlue);
        const QIcon icon(figure);
        QPixmap small = icon.pixmap(QSize(16, 16));
        QCOMPARE(small.size(), QSize(16, 16));
        QVERIFY(!small.isDetached());

        shell::memory::empty_drawing_cache();

        QVERIFY(small.isDetached());
    }
};

QTEST_MAIN(DrawingCacheTest)
#include "test_drawing_cache.moc"
