/*
 * Answers tooltip requests on an item view's viewport, and on a table's horizontal header
 * viewport, by finding the cell or header section under the pointer and estimating how wide its
 * text may be drawn. It shows the whole text in a tip only when the text's advance exceeds that
 * room, and hides any tip otherwise. Install creates the filter with the view as its parent.
 */
#include "ui/controls/CutTextTips.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

CCutTextTips::CCutTextTips(QAbstractItemView* view, QHeaderView* header) : QObject(view), view_(view), header_(header)
{
    view->viewport()->installEventFilter(this);
    if (header)
        header->viewport()->installEventFilter(this);
}

void CCutTextTips::Install(QAbstractItemView* view)
{
    // Only a QTableView gets its horizontal header watched; any other view is watched without a
    // header.
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader();
    new CCutTextTips(view, header);
}

int CCutTextTips::SectionWidth(const QHeaderView* header, const QString& text)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.text = text;
    // A sort indicator is set so the measured width includes room for the sort mark even when no
    // mark is shown.
    option.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

bool CCutTextTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    QString text;
    int room = 0;
    QFontMetrics metrics = view_->fontMetrics();
    if (header_ && watched == header_->viewport()) {
        const int section = header_->logicalIndexAt(at);
        if (section >= 0) {
            text = view_->model()->headerData(section, Qt::Horizontal).toString();
            // The room is the section size less what a section with empty text needs. For example,
            // a 120-pixel section whose empty form needs 30 leaves 90 pixels.
            room = header_->sectionSize(section) - SectionWidth(header_, QString());
            metrics = header_->fontMetrics();
        }
    } else {
        const QModelIndex index = view_->indexAt(at);
        if (index.isValid()) {
            text = index.data().toString();
            // The text's room: the cell less the style's text margins and the icon.
            const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
            const bool icon = !index.data(Qt::DecorationRole).isNull();
            room = view_->visualRect(index).width() - 2 * margin - (icon ? view_->iconSize().width() + 2 * margin : 0);
            if (const QVariant font = index.data(Qt::FontRole); font.isValid())
                metrics = QFontMetrics(font.value<QFont>());
        }
    }
    // When the pointer is over no cell or section, the text stays empty and the tip is hidden.
    if (!text.isEmpty() && metrics.horizontalAdvance(text) > room)
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, qobject_cast<QWidget*>(watched));
    else
        QToolTip::hideText();
    // Every tooltip event on the watched viewports is consumed, so the view's own tooltip never
    // shows.
    return true;
}
