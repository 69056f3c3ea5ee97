#include <QApplication>
#include <QLabel>

// The least a Qt Widgets program does to show a window: the yardstick for Orlyth's start.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A bare Qt window"));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QStringLiteral("Bare Qt window"));
    label.resize(1280, 800);
    label.show();
    return app.exec();
}
