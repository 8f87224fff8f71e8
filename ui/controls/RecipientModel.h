#pragma once
// The rows of the recipient list and its column captions. Rows change only
// through these methods, so the view always knows what changed.

#include "core/compose/RecipientRow.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class CRecipientModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A list of a million recipients is freed off the window's thread.
    ~CRecipientModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const msg::RecipientRows& Rows() const { return rows_; }
    const QStringList& Captions() const { return captions_; }

    void InsertColumn(int index, const QString& caption);
    // Drops the columns from `first` on, and the rows' values in them.
    void RemoveColumnsFrom(int first);
    void AppendRows(msg::RecipientRows rows);
    // Room for `rows` rows in all, so that rows appended in steps move once.
    void Reserve(std::size_t rows) { rows_.reserve(rows); }
    // Moves `count` rows of `from`, starting at `first`, to the end.
    void AppendRows(msg::RecipientRows& from, std::size_t first, std::size_t count);
    // Removes the rows at the given indices (any order, duplicates allowed).
    void RemoveRows(std::vector<int> indices);
    void Clear();
    // Stores one cell's UTF-8 text; a short row is padded up to the column.
    void SetCell(int row, int column, std::string text);
    void Sort(int column, bool ascending);

private:
    msg::RecipientRows rows_;
    QStringList captions_;
};
