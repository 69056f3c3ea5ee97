#include <QCoreApplication>

#include <cstdio>

// The least a Qt program does before any work of its own: the share of a command line's time that
// comes with Qt Core itself (its libraries loaded and relocated, the application object made).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::puts("{}");
    return 0;
}
