/*
 * Gives a table view the shared look of the query lists and sizes its columns. SetUpQueryList must
 * run before SetColumnWidths, since the widths read header texts through the model it installs.
 */
#include "ui/lists/QueryListSetup.h"

#include "ui/controls/CutTextTips.h"
#include "ui/controls/HeaderSelection.h"
#include "ui/lists/FolderModel.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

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
    // Rows take the list font's line height plus four pixels, fixed so that no row is measured
    // from its content.
    rows->setDefaultSectionSize(list->fontMetrics().height() + 4);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    KeepHeaderOutOfSelection(list);
    // The model's normal and bold fonts are taken from the list's own font.
    model->SetFonts(list->font());
    CCutTextTips::Install(list);
}

void SetColumnWidths(QTableView* list, const std::vector<int>& widths)
{
    const QHeaderView* header = list->horizontalHeader();
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        const QString text = list->model()->headerData(column, Qt::Horizontal).toString();
        // A given width narrower than its header text, 0 included, is widened to what
        // CCutTextTips::SectionWidth reports for that text.
        list->setColumnWidth(column, std::max(widths[column], CCutTextTips::SectionWidth(header, text)));
    }
}
