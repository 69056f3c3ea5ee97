#pragma once

#include <QLabel>

class QAbstractScrollArea;

// The sentence an empty list shows in place of a blank area: what is missing and, where it fits,
// how to add some. It lies over the top of the list's viewport, follows its width, lets clicks
// through, and is hidden until the list says it is empty. UI thread only.
class EmptyState final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyState)

public:
    explicit EmptyState(QAbstractScrollArea* list);

    // Shows the text while `empty` holds; an empty text is never shown.
    void showWhen(bool empty);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
};
