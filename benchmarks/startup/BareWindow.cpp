// The yardstick for the program's start-up time: a bare Qt Widgets program that shows one main window of
// the program's size, with a menu bar and a status bar, and nothing else. Its title, "Bare Qt window", is what
// the timing tool knows its window by when it maps.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(535, 480);
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.statusBar()->showMessage(QString());
    window.show();
    return application.exec();
}
