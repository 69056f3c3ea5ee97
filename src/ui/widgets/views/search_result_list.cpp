#include "ui/widgets/views/search_result_list.h"

#include "ui/theme/icons.h"
#include "ui/theme/scaled_font.h"
#include "ui/widgets/empty_state.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace {

constexpr int kSnippetRole = Qt::UserRole + 1;
constexpr int kTitleRowHeight = 40;
constexpr int kSnippetRowHeight = 64;
constexpr int kSnippetLines = 2;

// The snippet as rich text: its text escaped, each found word in bold, on one flowing line.
QString snippetHtml(const QString& snippet)
{
    QString html;
    QString part;
    const auto flush = [&] {
        html += part.toHtmlEscaped();
        part.clear();
    };
    for (const QChar character : snippet) {
        if (character == TextSearchHit::kHitStart) {
            flush();
            html += QStringLiteral("<b>");
        } else if (character == TextSearchHit::kHitEnd) {
            flush();
            html += QStringLiteral("</b>");
        } else {
            part += character.isSpace() ? QChar(u' ') : character;
        }
    }
    flush();
    return html;
}

// Paints the title on the first line and the snippet on up to two lines below it, in the colours
// of the row's state.
class SnippetDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString snippet = index.data(kSnippetRole).toString();
        if (snippet.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString title = item.text;
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        const QRect textArea
            = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).adjusted(4, 4, -4, -4);
        const QPalette::ColorGroup group
            = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QColor color = item.palette.color(
            group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);

        painter->save();
        painter->setPen(color);
        painter->setFont(item.font);
        const QFontMetrics titleMetrics(item.font);
        const QRect titleRect(textArea.topLeft(), QSize(textArea.width(), titleMetrics.height()));
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width()));

        const QFont snippetFont = scaledFont(item.font, 0.9);
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(snippetFont);
        document.setHtml(snippetHtml(snippet));
        document.setTextWidth(textArea.width());
        const int snippetHeight = std::min(textArea.bottom() - titleRect.bottom(),
                                           QFontMetrics(snippetFont).lineSpacing() * kSnippetLines);
        const QRect clip(0, 0, textArea.width(), snippetHeight);
        painter->translate(textArea.left(), titleRect.bottom() + 2);
        painter->setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, color);
        context.clip = clip;
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

} // namespace

SearchResultList::SearchResultList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("searchResults"));
    setAccessibleName(tr("Results"));
    setIconSize(QSize(24, 24));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new SnippetDelegate(this));
    _emptyState = new EmptyState(this);
    // Enter activates the current row; a single click chooses at once.
    connect(this, &QListWidget::itemClicked, this, &SearchResultList::_choose);
    connect(this, &QListWidget::itemActivated, this, &SearchResultList::_choose);
}

void SearchResultList::setResults(const QList<SearchRecord>& results, const QStringList& snippets)
{
    _results = results;
    _snippets = snippets;
    _snippets.resize(results.size());
    clear();
    for (qsizetype row = 0; row < _results.size(); ++row) {
        const SearchRecord& result = _results.at(row);
        const QString& snippet = _snippets.at(row);
        auto* item = new QListWidgetItem(result.title, this);
        item->setIcon(icons::icon(icons::ligatureForRecordType(result.type)));
        if (snippet.isEmpty()) {
            item->setToolTip(result.title);
            item->setSizeHint(QSize(0, kTitleRowHeight));
        } else {
            const TextSearchHit hit { result.id, result.title, result.type, snippet };
            item->setData(kSnippetRole, snippet);
            item->setToolTip(result.title + QStringLiteral("\n") + hit.plainSnippet());
            item->setSizeHint(QSize(0, kSnippetRowHeight));
        }
    }
    _updateEmptyState();
}

void SearchResultList::setQuery(const QString& query)
{
    _query = query.trimmed();
    _updateEmptyState();
}

void SearchResultList::_updateEmptyState()
{
    _emptyState->setText(_query.isEmpty() ? QString() : tr("No results for “%1”.").arg(_query));
    _emptyState->showWhen(count() == 0);
}

void SearchResultList::focusFirstRow()
{
    if (count() == 0)
        return;
    setFocus(Qt::TabFocusReason);
    if (currentRow() < 0)
        setCurrentRow(0);
}

void SearchResultList::_choose(QListWidgetItem* item)
{
    const int row = this->row(item);
    if (row < 0 || row >= _results.size())
        return;
    // A copy: a receiver may replace the results.
    const SearchRecord chosen = _results.at(row);
    emit recordChosen(chosen);
}
