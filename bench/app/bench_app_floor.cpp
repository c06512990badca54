// The toolkit's floor: a minimal Qt Widgets program showing one empty
// 950 x 678 window, timed to its first paint by bench_app.
#include "bench/app/first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ampertrace"));
    window.resize(950, 678);
    ampertrace::bench::FirstPaint paint(window);
    window.show();
    return QApplication::exec();
}
