#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class InstanceServer;

// Serves, for the window, what later starts on its configuration ask of it: coming to the front,
// and rebuilding the index as Settings' "Build Index" does.
class InstanceRequests final : public QObject
{
    Q_OBJECT
public:
    InstanceRequests(InstanceServer* server, QWidget* window);

    // Shows the window (un-minimised), raises it and gives it the focus; a modal dialog open over it
    // stays in front of it.
    static void bringToFront(QWidget* window);

private:
    QPointer<QWidget> _window;
};
