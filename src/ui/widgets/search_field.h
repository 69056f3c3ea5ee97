#pragma once

#include <QFrame>
#include <QTimer>

#include <chrono>

class QLabel;
class QLineEdit;
class QToolButton;

// An outlined text field labelled "Search" with a magnifier button at its end. Typing asks for a
// search once the keys have paused for typingPause(); Enter or the button asks at once. A field
// emptied by typing asks for none and says it was cleared. The down arrow leaves the field for the
// results below it.
class SearchField final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchField)

public:
    explicit SearchField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return _edit; }
    QToolButton* searchButton() const { return _button; }
    // The grey text of the empty field: what is searched.
    void setPlaceholder(const QString& text);

    // About 200 ms; tests may change it.
    static std::chrono::milliseconds typingPause();
    static void setTypingPause(std::chrono::milliseconds pause);

signals:
    void searchRequested(const QString& text);
    void downPressed();
    void cleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* _label;
    QLineEdit* _edit;
    QToolButton* _button;
    QTimer _typingTimer;
};
