// A bare Qt Widgets window of the program's title and size, linked with Qt Widgets alone: what
// the start-up benchmark holds the program against.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmar"));
    window.setFixedSize(680, 720);
    window.show();
    return QApplication::exec();
}
