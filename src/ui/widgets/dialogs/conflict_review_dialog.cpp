/*
 * Lists the records that have a second version, compares the chosen pair column by column and
 * settles it as the user decides. _load() fills the list, _showPair() reads both versions of a row
 * into _shown, _fillComparison() draws them, and _resolve() settles the pair and runs _load()
 * again, which closes the dialog once no copy is left. These reads and the settling are
 * coroutines, so each keeps a QPointer to the dialog and checks it after waiting. _busy blocks a
 * second action meanwhile, and _focusKey remembers the record to return to.
 */
#include "ui/widgets/dialogs/conflict_review_dialog.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/store/store.h"
#include "core/sync/pending_conflicts.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/card_heading.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QSize kLargestBox(1040, 700);
constexpr int kLabelColumnWidth = 120;

QLabel* textCell(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Record text is shown literally, even where it looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the width ignored, the grid's column stretch alone decides how wide a cell is. A long
    // text then wraps instead of squeezing the other versions or running out of the scroll area,
    // which has no horizontal bar.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QString timeText(qint64 millis)
{
    // Zero or less counts as no time; the empty text then appears as a dash in _addRow().
    return millis > 0 ? date_time::shownDateTimeOfMillis(millis)
                      : QString();
}

QString copyHeading(const ConflictCopy& copy)
{
    if (copy.device.isEmpty())
        return QObject::tr("Second version (%1)").arg(copy.engine);
    return QObject::tr("Second version, from %1 (%2)").arg(copy.device, copy.engine);
}

QString listText(const ConflictCopy& copy)
{
    // The copy's own title is used only when the record is gone, and it can be missing if the copy
    // could not be read.
    const QString title = copy.recordExists ? copy.currentTitle : copy.title.value_or(QObject::tr("Unreadable copy"));
    return QStringLiteral("%1\n%2 · %3").arg(title, copy.kind, copy.engine);
}

// One line per link: "+" for one this version alone holds, "−" for one only the other holds.
QString linkLines(const QList<ComparedLink>& links, ComparedLink::In ownOnly, ComparedLink::In otherOnly)
{
    QStringList lines;
    for (const ComparedLink& link : links) {
        const QString name = link.tags.isEmpty() ? link.title
                                                 : QStringLiteral("%1 (%2)").arg(link.title, link.tags.join(QStringLiteral(", ")));
        // The caller swaps the last two arguments for the other column: a link that only the
        // current version holds reads "+ Name" under the current version and "− Name (not in this
        // version)" under the second one.
        if (link.in == ownOnly)
            lines.append(QStringLiteral("+ ") + name);
        else if (link.in == otherOnly)
            lines.append(QStringLiteral("\u2212 ") + name + QObject::tr(" (not in this version)"));
        else
            lines.append(name);
    }
    return lines.join(QLatin1Char('\n'));
}

QSize boxFor(QWidget* parent)
{
    if (!parent)
        return kLargestBox;
    const QSize room = parent->window()->size() - QSize(40, 40);
    // The minimum is applied last and so wins over the window's size. A 900 by 600 window leaves
    // room for 860 by 560, which is used as it is; a 500 by 400 window leaves 460 by 360, which is
    // raised to 640 by 460.
    return kLargestBox.boundedTo(room).expandedTo(QSize(640, 460));
}

} // namespace

ConflictReviewDialog* ConflictReviewDialog::show(QWidget* caller, const QString& kind, const QString& id)
{
    // An empty id asks for no particular record, and _load() falls back to the first row. The
    // caller's window becomes the parent, which is also where _resolve() shows its message.
    auto* dialog = new ConflictReviewDialog(id.isEmpty() ? QString() : ConflictResolver::recordKey(kind, id),
                                            caller ? caller->window() : nullptr);
    dialog->open();
    return dialog;
}

ConflictReviewDialog::ConflictReviewDialog(QString focusKey, QWidget* parent)
    : RoundedDialog(boxFor(parent), parent)
    , _focusKey(std::move(focusKey))
    , _list(new QListWidget(this))
    , _summary(new QLabel(this))
    , _scroll(new QScrollArea(this))
    , _keepCurrent(new QPushButton(tr("Keep this version"), this))
    , _keepCopy(new QPushButton(tr("Keep this version"), this))
    , _keepBoth(new QPushButton(tr("Keep both"), this))
    , _merge(new QPushButton(tr("Merge"), this))
{
    setObjectName(QStringLiteral("conflictReviewDialog"));
    setWindowTitle(tr("Second versions"));
    contentLayout()->addWidget(createCardHeading(tr("Second versions from another computer"), this));

    _list->setObjectName(QStringLiteral("conflictList"));
    _list->setFixedWidth(240);
    _list->setAccessibleName(tr("Records with a second version"));
    _summary->setObjectName(QStringLiteral("conflictSummary"));
    _summary->setWordWrap(true);
    _summary->setTextFormat(Qt::PlainText);
    _keepCurrent->setObjectName(QStringLiteral("keepCurrentButton"));
    // Both keep buttons start with the same text and are told apart by their column, so the
    // accessible names have to say which version each one keeps.
    _keepCurrent->setAccessibleName(tr("Keep the current version"));
    _keepCopy->setObjectName(QStringLiteral("keepCopyButton"));
    _keepCopy->setAccessibleName(tr("Keep the second version"));
    _keepBoth->setObjectName(QStringLiteral("keepBothButton"));
    _keepBoth->setToolTip(tr("The second version becomes a record of its own, titled \"… (other version)\""));
    _merge->setObjectName(QStringLiteral("mergeButton"));
    _merge->setToolTip(tr("Keep the changes of both versions"));

    // The rows and the buttons share one column layout: label, current, second, merged.
    const auto alignColumns = [](QGridLayout* grid) {
        grid->setColumnMinimumWidth(0, kLabelColumnWidth);
        for (int column = 1; column <= 3; ++column)
            grid->setColumnStretch(column, 1);
        grid->setHorizontalSpacing(16);
    };
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The buttons sit outside the scroll area in a grid of their own, set up like the grid of the
    // rows, so that each choice stays in view below the version it keeps.
    _choices = new QGridLayout;
    alignColumns(_choices);
    _choices->addWidget(_keepCurrent, 0, 1);
    _choices->addWidget(_keepCopy, 0, 2);
    _choices->addWidget(_merge, 0, 3);

    auto* pair = new QVBoxLayout;
    pair->addWidget(_summary);
    pair->addWidget(_scroll, 1);
    pair->addLayout(_choices);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(_list);
    body->addLayout(pair, 1);
    contentLayout()->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(_keepBoth);
    bottom->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Push buttons in a dialog are auto-default; without this, Enter could close the dialog.
    close->setAutoDefault(false);
    bottom->addWidget(close);
    contentLayout()->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(_list, &QListWidget::currentRowChanged, this, [this](int row) { _showPair(row); });
    connect(_keepCurrent, &QPushButton::clicked, this, [this] { _resolve(ConflictChoice::KeepCurrent); });
    connect(_keepCopy, &QPushButton::clicked, this, [this] { _resolve(ConflictChoice::KeepCopy); });
    connect(_keepBoth, &QPushButton::clicked, this, [this] { _resolve(ConflictChoice::KeepBoth); });
    connect(_merge, &QPushButton::clicked, this, [this] { _resolve(ConflictChoice::Merge); });

    // Creates the first, empty row widget and turns the choices off, so nothing can be settled
    // before a pair has been read.
    _clearComparison();
    _load();
}

QString ConflictReviewDialog::summary() const
{
    return _summary->text();
}

void ConflictReviewDialog::_setBusy(bool busy)
{
    _busy = busy;
    _list->setEnabled(!busy);
    // Leaving the busy state does not turn the buttons on again: which of them apply depends on
    // the pair, so that is left to _fillComparison().
    if (busy) {
        for (QPushButton* button : { _keepCurrent, _keepCopy, _keepBoth, _merge })
            button->setEnabled(false);
    }
}

QCoro::Task<void> ConflictReviewDialog::_load()
{
    QPointer<ConflictReviewDialog> self(this);
    const auto store = AppState::instance().hasStore() ? AppState::instance().store() : nullptr;
    if (!store || !store->isOpen())
        co_return;
    _setBusy(true);
    QList<ConflictCopy> copies;
    QString failure;
    try {
        copies = co_await ConflictResolver(store).list();
    } catch (const std::exception& e) {
        // The text is kept and handled after the block, so that success and failure both pass the
        // check of the dialog and the end of the busy state first.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (!failure.isEmpty()) {
        _summary->setText(tr("The second versions cannot be listed: %1").arg(failure));
        co_return;
    }
    // Nothing is left to settle, either from the start or after the last choice, so the dialog
    // closes itself.
    if (copies.isEmpty()) {
        accept();
        co_return;
    }
    _copies = std::move(copies);
    int focusRow = -1;
    {
        // Clearing the list and setting its row would emit currentRowChanged and start _showPair()
        // from the connected handler. Blocked, the pair is read once, by the awaited call below.
        const QSignalBlocker blocker(_list);
        _list->clear();
        for (int row = 0; row < _copies.size(); ++row) {
            const ConflictCopy& copy = _copies.at(row);
            auto* item = new QListWidgetItem(listText(copy), _list);
            item->setToolTip(copy.relativePath);
            // The first match wins, since a record can have several copies. With rows A, B, B and
            // the focus on B, row 1 is taken; without a match the row stays -1 and becomes 0
            // below.
            if (focusRow < 0 && ConflictResolver::recordKey(copy.kind, copy.recordId) == _focusKey)
                focusRow = row;
        }
        focusRow = std::max(focusRow, 0);
        _list->setCurrentRow(focusRow);
    }
    // Awaited so that listed() is emitted only after the read of the first pair has ended.
    co_await _showPair(focusRow);
    if (self)
        emit listed();
}

QCoro::Task<void> ConflictReviewDialog::_showPair(int row)
{
    QPointer<ConflictReviewDialog> self(this);
    // The list reports row -1 when it has no current item.
    if (row < 0 || row >= _copies.size())
        co_return;
    const quint64 generation = ++_generation;
    const auto store = AppState::instance().store();
    _setBusy(true);
    std::optional<ConflictVersions> versions;
    QString failure;
    try {
        versions = co_await ConflictResolver(store).versions(_copies.at(row));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A newer call has taken over the view if the numbers differ; the busy state is then its to
    // end, so this one leaves without touching anything. The check of self comes first because the
    // member can only be read while the dialog exists.
    if (!self || generation != _generation)
        co_return;
    _setBusy(false);
    // After a choice, _load() looks for this key and so moves on to another copy of the same
    // record before it falls back to the first row.
    _focusKey = ConflictResolver::recordKey(_copies.at(row).kind, _copies.at(row).recordId);
    if (!versions) {
        // Without a pair _resolve() returns at once, so the pair shown earlier cannot be settled
        // by mistake.
        _shown.reset();
        _clearComparison();
        _summary->setText(tr("The two versions cannot be read: %1").arg(failure));
        co_return;
    }
    _shown = std::move(versions);
    _fillComparison();
}

void ConflictReviewDialog::_clearComparison()
{
    if (_rows)
        _rows->deleteLater();
    // A fresh widget replaces the old one whole, so no cells, row stretches or column settings of
    // the previous pair remain. It needs no parent here, as setWidget() takes ownership, and its
    // layout has to be in place before that call.
    _rows = new QWidget;
    _rowGrid = new QGridLayout(_rows);
    _rowGrid->setContentsMargins(0, 0, 0, 0);
    _rowGrid->setColumnMinimumWidth(0, kLabelColumnWidth);
    for (int column = 1; column <= 3; ++column)
        _rowGrid->setColumnStretch(column, 1);
    _rowGrid->setHorizontalSpacing(16);
    _rowGrid->setVerticalSpacing(10);
    _scroll->setWidget(_rows);
    for (QPushButton* button : { _keepCurrent, _keepCopy, _keepBoth, _merge })
        button->setEnabled(false);
}

void ConflictReviewDialog::_addHeadings(const QStringList& headings, const QString& copyPath)
{
    for (int column = 0; column < headings.size(); ++column) {
        QLabel* heading = textCell(headings.at(column), _rows);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        // Index 0 is the current version and index 1 the second one, whose tooltip gives the path
        // of its file. Both move one grid column to the right, because column 0 holds the labels.
        if (column == 1)
            heading->setToolTip(copyPath);
        _rowGrid->addWidget(heading, 0, column + 1);
    }
}

void ConflictReviewDialog::_addRow(int row, const QString& label, const QStringList& texts, bool differs)
{
    QLabel* name = textCell(label, _rows);
    name->setFixedWidth(kLabelColumnWidth);
    if (differs) {
        QFont font = name->font();
        font.setBold(true);
        name->setFont(font);
        name->setToolTip(tr("The versions differ here"));
    }
    _rowGrid->addWidget(name, row, 0);
    // Takes two texts, or three when there is a merged column; an empty one is drawn as a dash so
    // that the cell does not look forgotten.
    for (int column = 0; column < texts.size(); ++column) {
        const QString& text = texts.at(column);
        _rowGrid->addWidget(textCell(text.isEmpty() ? QStringLiteral("\u2014") : text, _rows), row, column + 1);
    }
}

void ConflictReviewDialog::_fillComparison()
{
    _clearComparison();
    // Needs a pair in _shown; _showPair() stores it just before the call.
    const ConflictVersions& versions = *_shown;
    const ConflictCopy& copy = versions.copy;
    const bool merging = versions.canMerge();
    _merge->setVisible(merging);
    // Without a merge the two versions share the width.
    _rowGrid->setColumnStretch(3, merging ? 1 : 0);
    // Both grids must get the same stretch, or the buttons would no longer line up with their
    // versions.
    _choices->setColumnStretch(3, merging ? 1 : 0);
    QStringList headings { tr("Current version"), copyHeading(copy) };
    if (merging)
        headings.append(tr("Merged"));
    _addHeadings(headings, copy.relativePath);

    int row = 1;
    // Fields can be compared only when both sides were read. Otherwise a single title row stands
    // in, with the reason in place of the missing side.
    if (versions.current && versions.copied) {
        for (const ComparedMember& member : versions.comparison.members) {
            QStringList texts { member.current, member.copy };
            if (merging)
                texts.append(member.merged);
            _addRow(row++, member.label, texts, member.differs);
        }
        const QList<ComparedLink>& links = versions.comparison.links;
        const bool linksDiffer = std::any_of(links.begin(), links.end(),
                                             [](const ComparedLink& link) { return link.in != ComparedLink::In::Both; });
        QStringList texts { linkLines(links, ComparedLink::In::CurrentOnly, ComparedLink::In::CopyOnly),
                            linkLines(links, ComparedLink::In::CopyOnly, ComparedLink::In::CurrentOnly) };
        if (merging)
            texts.append(linkLines(linksOf(*versions.merge->merged), ComparedLink::In::CopyOnly,
                                   ComparedLink::In::CurrentOnly));
        _addRow(row++, tr("Links"), texts, linksDiffer);
        QStringList times { timeText(versions.comparison.currentChanged), timeText(versions.comparison.copyChanged) };
        // The merged column shows the later of the two times: for 1000 and 2000 it is 2000.
        if (merging)
            times.append(timeText(std::max(versions.comparison.currentChanged, versions.comparison.copyChanged)));
        _addRow(row++, tr("Last changed"), times, versions.comparison.currentChanged != versions.comparison.copyChanged);
    } else {
        const QString current = versions.current
            ? copy.currentTitle
            : tr("The record set holds no %1 with the id %2.").arg(copy.kind, copy.recordId);
        const QString second = versions.copied ? copy.title.value_or(QString())
                                               : tr("This version cannot be read: %1").arg(copy.problem);
        _addRow(row++, tr("Title"), { current, second }, true);
    }
    // row is now one past the last one filled; that empty row takes the spare height and keeps the
    // others at the top.
    _rowGrid->setRowStretch(row, 1);

    _keepCurrent->setEnabled(true);
    // When the record is missing there is no current version to keep, so the same button, still
    // sending KeepCurrent, is labelled for what happens to the copy.
    _keepCurrent->setText(versions.current ? tr("Keep this version") : tr("Set this copy aside"));
    _keepCopy->setEnabled(versions.copied.has_value());
    _keepBoth->setEnabled(versions.current && versions.copied);
    _merge->setEnabled(merging);
    // The order of these cases matters. A merge that exists but cannot be carried out names the
    // clashing fields, and an unreadable copy is reported before a missing record, so a copy with
    // both problems gets the message that it cannot be read.
    if (merging) {
        _merge->setDefault(true);
        _summary->setText(tr("The two versions changed different fields: Merge keeps the changes of both."));
    } else if (versions.merge) {
        QStringList labels;
        for (const QString& key : versions.merge->clashing)
            labels.append(memberLabel(key));
        _summary->setText(tr("Both versions changed %1: keep one of them, or both as two records.")
                              .arg(labels.join(QStringLiteral(", "))));
    } else if (versions.current && versions.copied) {
        _summary->setText(tr("Keep one of the versions, or both as two records."));
    } else if (!versions.copied) {
        _summary->setText(tr("The second version cannot be read. It can be set aside, where it is kept for %1 days.")
                              .arg(ConflictResolver::kSetAsideDays));
    } else {
        _summary->setText(tr("This copy belongs to no record of the set: keep it as the record, or set it aside."));
    }
}

QCoro::Task<void> ConflictReviewDialog::_resolve(ConflictChoice choice)
{
    QPointer<ConflictReviewDialog> self(this);
    if (!_shown || _busy)
        co_return;
    // A copy of its own, because _shown goes away with the dialog, which may be closed during the
    // waits below.
    const ConflictCopy copy = _shown->copy;
    const auto store = AppState::instance().store();
    _setBusy(true);
    QString failure;
    try {
        co_await ConflictResolver(store).resolve(copy.recordId, copy.path, choice);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Runs after a failure as well, and before the check of the dialog, so the pending conflicts
    // are brought up to date even if the dialog has been closed meanwhile. Up to here only locals
    // are used after the first wait.
    co_await PendingConflicts::instance().refresh(store);
    if (!self)
        co_return;
    _setBusy(false);
    if (!failure.isEmpty()) {
        getLogger(QStringLiteral("Store")).error(QStringLiteral("Cannot settle %1: %2").arg(copy.path, failure));
        _summary->setText(tr("Nothing was changed: %1").arg(failure));
        co_return;
    }
    // Falls back to the record's id when neither the record nor the copy offers a title.
    const QString title = copy.recordExists ? copy.currentTitle : copy.title.value_or(copy.recordId);
    const QString done = choice == ConflictChoice::KeepCurrent ? tr("Kept the current version of \"%1\"")
        : choice == ConflictChoice::KeepCopy                   ? tr("Kept the second version of \"%1\"")
        : choice == ConflictChoice::KeepBoth                   ? tr("Kept both versions of \"%1\"")
                                                               : tr("Merged the two versions of \"%1\"");
    // Shown on the parent, since _load() closes this dialog when that was the last pair.
    if (parentWidget())
        showSnackbar(parentWidget(), done.arg(title));
    // The pages read their lists again: a kept second version is a record of its own.
    if (AppState::instance().hasStore() && AppState::instance().store() == store)
        AppState::instance().notifyStoreListeners();
    emit resolved();
    // Reads the list anew instead of removing the row, and so also picks the next pair or closes
    // the dialog.
    co_await _load();
}
