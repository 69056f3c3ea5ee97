/*
 * Lists search results and reports the chosen one as a copy of its SearchRecord. setResults stores
 * the results and snippets, then makes one item per result, so an item's row is also its index in
 * both lists. Snippet and archived flag travel to the delegate as item data. The delegate leaves
 * simple rows to Qt and paints the others itself, using the same paddings and line counts that
 * snippetRowHeight adds up.
 */
#include "ui/widgets/views/search_result_list.h"

#include "ui/theme/icons.h"
#include "ui/theme/scaled_font.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/empty_state.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace {

// setResults writes these two roles and SnippetDelegate::paint reads them, so both sides must
// agree on them.
constexpr int kSnippetRole = Qt::UserRole + 1;
constexpr int kArchivedRole = Qt::UserRole + 2;
constexpr int kTitleRowHeight = 40;
constexpr int kSnippetLines = 2;
constexpr int kSnippetPadding = 6;
constexpr int kSnippetGap = 2;

// The snippet as rich text: its text escaped, each found word in bold, on one flowing line.
QString snippetHtml(const QString& snippet)
{
    QString html;
    QString part;
    // Text is escaped run by run, between the marks. An ampersand in the snippet becomes an
    // entity, while the bold tags added between runs stay tags.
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
            // Line breaks and tabs turn into spaces, so the text wraps only where the row's width
            // requires it.
            part += character.isSpace() ? QChar(u' ') : character;
        }
    }
    // Adds the text after the last mark, or the whole snippet when it has no marks.
    flush();
    return html;
}

QFont snippetFontOf(const QFont& base)
{
    return scaledFont(base, 0.9);
}

// Paints the title on the first line and the snippet, when there is one, on up to two lines below
// it, in the colours of the row's state; an archived record's title is muted and marked.
class SnippetDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Rows without a snippet never get this role, and its missing value reads as an empty
        // string.
        const QString snippet = index.data(kSnippetRole).toString();
        const bool archived = index.data(kArchivedRole).toBool();
        if (snippet.isEmpty() && !archived) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString title = item.text;
        // With its text removed, the style draws only the rest of the item, such as background and
        // icon. The title is painted below from the saved copy.
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        textArea.adjust(4, snippet.isEmpty() ? 0 : kSnippetPadding, -4,
                        snippet.isEmpty() ? 0 : -kSnippetPadding);
        const QPalette::ColorGroup group
            = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        QColor color = item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // A selected row keeps the highlighted text colour unchanged; only unselected archived
        // titles are muted.
        if (archived && !selected)
            color = ArchivedChip::muted(color, item.palette.color(group, QPalette::Base));

        painter->save();
        painter->setPen(color);
        painter->setFont(item.font);
        const QFontMetrics titleMetrics(item.font);
        QRect titleRect(textArea.topLeft(), QSize(textArea.width(), titleMetrics.height()));
        // Without a snippet the title gets the whole text area, so it is centred vertically in the
        // row.
        if (snippet.isEmpty())
            titleRect = textArea;
        if (archived) {
            ArchivedChip::paint(*painter, titleRect, color, item.font);
            // The chip was painted inside the full rectangle. Shortening it by the chip's width
            // and 8 pixels makes the title elide before the chip.
            titleRect.setRight(titleRect.right() - ArchivedChip::sizeFor(item.font).width() - 8);
        }
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width()));
        if (!snippet.isEmpty())
            paintSnippet(*painter, snippet, item.font, color, textArea, titleRect.bottom() + kSnippetGap);
        painter->restore();
    }

private:
    static void paintSnippet(QPainter& painter, const QString& snippet, const QFont& base,
                             const QColor& color, const QRect& textArea, int top)
    {
        const QFont snippetFont = snippetFontOf(base);
        QTextDocument document;
        // The default margin of a QTextDocument would shift the snippet away from the title's left
        // edge.
        document.setDocumentMargin(0);
        document.setDefaultFont(snippetFont);
        document.setHtml(snippetHtml(snippet));
        document.setTextWidth(textArea.width());
        // Text past the second line is cut off by the clip, not elided.
        const int snippetHeight = QFontMetrics(snippetFont).lineSpacing() * kSnippetLines;
        const QRect clip(0, 0, textArea.width(), snippetHeight);
        // The origin moves to the snippet's corner, so the clip and the document both start at
        // 0,0. The caller's save() and restore() undo the shift and the clip.
        painter.translate(textArea.left(), top);
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // The document layout takes its text colour from this palette, not from the painter's pen.
        context.palette.setColor(QPalette::Text, color);
        context.clip = clip;
        document.documentLayout()->draw(&painter, context);
    }
};

} // namespace

SearchResultList::SearchResultList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("searchResults"));
    setAccessibleName(tr("Results"));
    setIconSize(QSize(24, 24));
    // The view measures one row and uses that size for the rest, so title rows and snippet rows
    // should not be mixed in one call.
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

int SearchResultList::snippetRowHeight() const
{
    // The title, the gap and two whole snippet lines, between the row's paddings.
    const QFontMetrics title(font());
    const QFontMetrics snippet(snippetFontOf(font()));
    // With a title height of 18 and a snippet line spacing of 16 this gives 12 + 18 + 2 + 32 + 2 =
    // 66.
    return 2 * kSnippetPadding + title.height() + kSnippetGap + kSnippetLines * snippet.lineSpacing() + 2;
}

void SearchResultList::setResults(const QList<SearchRecord>& results, const QStringList& snippets,
                                  bool archived)
{
    _archived = archived;
    _results = results;
    _snippets = snippets;
    // Makes the lookup by row valid for any input: three results without snippets get three empty
    // strings, and surplus snippets are dropped.
    _snippets.resize(results.size());
    clear();
    for (qsizetype row = 0; row < _results.size(); ++row) {
        const SearchRecord& result = _results.at(row);
        const QString& snippet = _snippets.at(row);
        auto* item = new QListWidgetItem(result.title, this);
        item->setIcon(icons::icon(icons::ligatureForRecordType(result.type)));
        item->setData(kArchivedRole, archived);
        if (archived)
            item->setData(Qt::AccessibleDescriptionRole, ArchivedChip::text());
        if (snippet.isEmpty()) {
            item->setToolTip(result.title);
            item->setSizeHint(QSize(0, kTitleRowHeight));
        } else {
            // Built only to get the snippet's plain form for the tooltip.
            const TextSearchHit hit { result.id, result.title, result.type, snippet };
            item->setData(kSnippetRole, snippet);
            item->setToolTip(result.title + QStringLiteral("\n") + hit.plainSnippet());
            item->setSizeHint(QSize(0, snippetRowHeight()));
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
    // A row that is already current is kept; the first is selected only when there is none.
    if (currentRow() < 0)
        setCurrentRow(0);
}

void SearchResultList::_choose(QListWidgetItem* item)
{
    const int row = this->row(item);
    // The row is -1 for an item that is not in this list.
    if (row < 0 || row >= _results.size())
        return;
    // A copy: a receiver may replace the results.
    const SearchRecord chosen = _results.at(row);
    emit recordChosen(chosen);
}
