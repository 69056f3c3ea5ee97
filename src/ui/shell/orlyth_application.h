#pragma once

#include <QApplication>

// Keeps a failure inside one event handler from ending the program: it is logged, and the
// program goes on with the next event.
class OrlythApplication final : public QApplication
{
public:
    OrlythApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
