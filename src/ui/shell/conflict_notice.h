#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The strip over the page that says how many records have a second version from another computer
// while any has, with "Review", which opens the review dialog. It never blocks the page.
class ConflictNotice final : public QFrame
{
    Q_OBJECT

public:
    explicit ConflictNotice(QWidget* parent = nullptr);

    QString text() const;
    QPushButton* reviewButton() const { return _review; }
    // "1 record has a second version from another computer", "2 records have …".
    static QString textFor(int records);

private:
    void _update();

    QLabel* _label;
    QPushButton* _review;
};
