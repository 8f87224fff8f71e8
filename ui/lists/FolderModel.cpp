/*
 * Presents a folder query as a flat table whose row count is held in rows_ rather than read from
 * the query on each call, so the view only sees rows announced through a reset or an insert.
 * SetFolder and Refresh reset the model. PageReadAgain grows it in steps and reads the query's
 * page again, so selection and scroll stay. data() turns each cell into text, a brush or a font
 * from the statement's columns, using status words looked up in the language table when the folder
 * is set.
 */
#include "ui/lists/FolderModel.h"

#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "ui/base/LangText.h"
#include "ui/base/Colorref.h"

#include <QBrush>

#include <algorithm>

namespace {

constexpr uint32_t kPartyColour = 0xCC6600;
constexpr uint32_t kSubmittedColour = 0x999999;
constexpr uint32_t kFailedColour = 0x0000FF;
constexpr uint32_t kTextColour = 0x000000;
constexpr uint32_t kSortColumnBackground = 0xF5F5F5;

// Statement columns the colours read.
constexpr int kStatusColumn = 4;   // Sent Items: STATUS
constexpr int kIsNewColumn = 7;    // Inbox: ISNEW
constexpr int kGroupsSet = 10;     // contacts: GROUPS, then HGROUPS

std::string Utf8(const msg::CLanguageTable& language, const char* key)
{
    return LangText(language, key).toStdString();
}

} // namespace

CFolderModel::CFolderModel(const msg::CLanguageTable& language, QObject* parent)
    : QAbstractTableModel(parent), language_(language)
{
}

void CFolderModel::SetFolder(msg::CFolderQuery* query, int kind, const QStringList& headers)
{
    beginResetModel();
    // The same folder again keeps the rows its query holds until it is read anew.
    const bool same = query && query == query_ && kind == kind_;
    query_ = query;
    kind_ = kind;
    headers_ = headers;
    rows_ = same ? query->RowCount() : 0;
    // Foreground compares these words with the Sent Items status cell, so they are fetched again
    // on every switch.
    submitted_ = Utf8(language_, "SUBMITTED");
    sent_ = Utf8(language_, "SENT");
    delivered_ = Utf8(language_, "DELIVERED");
    endResetModel();
}

void CFolderModel::Refresh()
{
    beginResetModel();
    if (query_) {
        query_->LoadRowsPage();
        rows_ = query_->RowCount();
    } else {
        rows_ = 0;
    }
    endResetModel();
}

bool CFolderModel::PageReadAgain(int maxNewRows)
{
    if (!query_)
        return true;
    const int rows = query_->RowCount();
    if (rows < rows_) {
        Refresh();
        return true;
    }
    if (rows > rows_) {
        // Rows added at the end keep the selection and the scroll.
        const int last = rows_ + std::min(rows - rows_, std::max(maxNewRows, 1)) - 1;
        beginInsertRows(QModelIndex(), rows_, last);
        rows_ = last + 1;
        endInsertRows();
    }
    // The page the query held is read again at its first row, with a negative first row taken as
    // 0, and every shown cell is reported changed since any of them may differ.
    query_->LoadPageAt(std::max(query_->RowsFirst(), 0));
    if (rows_ > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    return rows_ == rows;
}

void CFolderModel::SetSortColumn(int column)
{
    sortColumn_ = column;
    if (rows_ > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void CFolderModel::SetFonts(const QFont& normal)
{
    normal_ = normal;
    bold_ = normal;
    bold_.setWeight(QFont::Bold);
}

bool CFolderModel::IsContactKind() const
{
    return kind_ == msg::FOLDER_CONTACTS || msg::IsGroupMembersKind(kind_);
}

int CFolderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int CFolderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

std::string CFolderModel::Cell(int row, int column) const
{
    return query_ ? query_->GetCellText(row, column, true) : std::string();
}

QVariant CFolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !query_)
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (IsContactKind() && column == kGroupsColumn)
            return QString();   // drawn as swatches
        return QString::fromStdString(Cell(row, column + 1));
    case GroupsRole:
        if (!IsContactKind() || column != kGroupsColumn)
            return {};
        return QVariantList{QString::fromStdString(Cell(row, kGroupsSet)),
                            QString::fromStdString(Cell(row, kGroupsSet + 1))};
    case Qt::ForegroundRole:
        return Foreground(row, column);
    case Qt::FontRole:
        return Font(row, column);
    case Qt::BackgroundRole:
        if (column == sortColumn_)
            return QBrush(ColorFromColorref(kSortColumnBackground));
        return {};
    default:
        return {};
    }
}

bool CFolderModel::IsUnread(int row) const
{
    return Cell(row, kIsNewColumn) == "1";
}

QVariant CFolderModel::Foreground(int row, int column) const
{
    uint32_t colour = kTextColour;
    // Any status other than the three cached words, an empty one included, gets the failed colour.
    if (kind_ == msg::FOLDER_SENT_ITEMS && column == 3) {
        const std::string status = Cell(row, kStatusColumn);
        if (status == submitted_)
            colour = kSubmittedColour;
        else if (status == sent_ || status == delivered_)
            colour = kPartyColour;
        else
            colour = kFailedColour;
    } else if (column == 0 || (column == 1 && (kind_ == msg::FOLDER_SENT_ITEMS || kind_ == msg::FOLDER_DRAFTS ||
                                                kind_ == msg::FOLDER_OUTBOX ||
                                                kind_ == msg::FOLDER_DELETED_ITEMS))) {
        colour = kPartyColour;
    }
    return QBrush(ColorFromColorref(colour));
}

QVariant CFolderModel::Font(int row, int column) const
{
    // In the Inbox every column of an unread row is bold, judged by its new-flag cell being
    // exactly "1".
    if (kind_ == msg::FOLDER_INBOX)
        return IsUnread(row) ? bold_ : normal_;
    if (kind_ == msg::FOLDER_SENT_ITEMS && column == 3)
        return bold_;
    return normal_;
}

QVariant CFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections beyond the header texts fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}
