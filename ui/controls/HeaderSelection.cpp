/*
 * Replaces the column header's selection model with one of its own, parented to the header and
 * never filled.
 */
#include "ui/controls/HeaderSelection.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

void KeepHeaderOutOfSelection(QTableView* list)
{
    QHeaderView* header = list->horizontalHeader();
    header->setSelectionModel(new QItemSelectionModel(list->model(), header));
}
