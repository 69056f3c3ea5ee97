#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

// An outlined text field labelled "Search" with a magnifier button at its end. Enter or the
// button asks for a search; typing alone does not. The down arrow leaves the field for the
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

signals:
    void searchRequested(const QString& text);
    void downPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* _label;
    QLineEdit* _edit;
    QToolButton* _button;
};
