#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// The red strip over the bottom of the window that shows the last error line until closed.
class ErrorBanner final : public QFrame
{
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void showError(const QString& text);
    QString text() const;
    QToolButton* closeButton() const { return _closeButton; }

signals:
    void closeRequested();

private:
    QLabel* _text;
    QToolButton* _closeButton;
};
