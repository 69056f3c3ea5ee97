#pragma once

#include <QString>
#include <QWidget>

class FrameHeader;
class QFrame;

// A page that shows its header title over an empty page body: the pages that have no content yet.
class TitledPage final : public QWidget
{
    Q_OBJECT
public:
    explicit TitledPage(const QString& title, QWidget* parent = nullptr);

    FrameHeader* header() const { return _header; }
    QFrame* body() const { return _body; }

private:
    FrameHeader* _header;
    QFrame* _body;
};
