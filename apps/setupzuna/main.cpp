// setupzuna: the window program's entry.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8("Instalační program"));
    window.resize(1008, 661);
    window.show();
    return app.exec();
}
