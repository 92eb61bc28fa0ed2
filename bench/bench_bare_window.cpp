// bench_bare_window: the baseline of bench_startup, a Qt Widgets program that does nothing but
// show an empty main window of the console's size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    // The console's size: the window's backing store is a good part of both programs' memory.
    window.resize(900, 650);
    window.show();
    return app.exec();
}
