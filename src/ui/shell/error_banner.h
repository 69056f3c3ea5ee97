#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// The red strip over the bottom of the window that shows the last error message until closed: as
// plain text, non-printable characters replaced, cut to a few lines (the whole text in the tooltip).
class ErrorBanner final : public QFrame
{
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    static constexpr int kMaxLines = 3;
    static constexpr int kMaxCharacters = 300;

    void showError(const QString& message);
    // The text as shown.
    QString text() const;
    QToolButton* closeButton() const { return _closeButton; }

signals:
    void closeRequested();

private:
    QLabel* _text;
    QToolButton* _closeButton;
};
