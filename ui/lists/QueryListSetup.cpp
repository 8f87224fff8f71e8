#include "ui/lists/QueryListSetup.h"

#include "ui/lists/FolderModel.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace {

// Shows the whole text of a cell or header section that its column cuts.
class CCutTextTips : public QObject {
public:
    explicit CCutTextTips(QTableView* list) : QObject(list), list_(list)
    {
        list->viewport()->installEventFilter(this);
        list->horizontalHeader()->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QHeaderView* header = list_->horizontalHeader();
        QString text;
        int room = 0;
        if (watched == header->viewport()) {
            const int section = header->logicalIndexAt(help->pos());
            if (section >= 0) {
                text = list_->model()->headerData(section, Qt::Horizontal).toString();
                room = header->sectionSize(section) - SectionWidth(header, QString());
            }
        } else {
            const QModelIndex index = list_->indexAt(help->pos());
            if (index.isValid()) {
                text = index.data().toString();
                const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
                room = list_->visualRect(index).width() - 2 * margin;
            }
        }
        const QFontMetrics metrics = watched == header->viewport() ? header->fontMetrics() : list_->fontMetrics();
        if (!text.isEmpty() && metrics.horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        else
            QToolTip::hideText();
        return true;
    }

public:
    // The width a header section needs for the text, its margins and the sort mark.
    static int SectionWidth(const QHeaderView* header, const QString& text)
    {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = text;
        option.sortIndicator = QStyleOptionHeader::SortDown;
        return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
    }

private:
    QTableView* list_;
};

} // namespace

void SetUpQueryList(QTableView* list, CFolderModel* model)
{
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    list->setShowGrid(false);
    list->setSortingEnabled(false);   // the owner sorts through the query
    QHeaderView* rows = list->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(list->fontMetrics().height() + 4);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    model->SetFonts(list->font());
    new CCutTextTips(list);
}

void SetColumnWidths(QTableView* list, const std::vector<int>& widths)
{
    const QHeaderView* header = list->horizontalHeader();
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        const QString text = list->model()->headerData(column, Qt::Horizontal).toString();
        list->setColumnWidth(column, std::max(widths[column], CCutTextTips::SectionWidth(header, text)));
    }
}
