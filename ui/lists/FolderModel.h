#pragma once
// The folder list's rows as a table model: as many rows as the folder query
// lists, each cell read from the query's page (a row outside the page loads
// the page around it). Colours and fonts follow the folder and the column;
// the contacts' group column carries its two membership sets for the swatch
// delegate instead of a text.

#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>

#include <limits>
#include <string>

namespace msg {
class CFolderQuery;
class CLanguageTable;
}

class CFolderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Display text is the query's column + 1 (its column 0 is the row id).
    // GroupsRole gives the GROUPS and HGROUPS values of a contact row.
    static constexpr int GroupsRole = Qt::UserRole + 1;
    static constexpr int kGroupsColumn = 9;

    explicit CFolderModel(const msg::CLanguageTable& language, QObject* parent = nullptr);

    // Shows another folder: its query, kind and header texts.
    void SetFolder(msg::CFolderQuery* query, int kind, const QStringList& headers);
    // Reads the ordered ids (unless they are read elsewhere) and the page
    // again; the list starts anew (selection and scroll go).
    void Refresh();
    // The same rows, their page read again (the count or the ids came after
    // a first screen): selection and scroll stay. More rows are added at the
    // end, at most `maxNewRows` of them (the view lays out every row added in
    // one step: a million at once held the window); fewer start the list
    // anew. True when the list shows every row of the query.
    bool PageReadAgain(int maxNewRows = std::numeric_limits<int>::max());
    void SetSortColumn(int column);
    void SetFonts(const QFont& normal);

    msg::CFolderQuery* Query() const { return query_; }
    int Kind() const { return kind_; }
    bool IsContactKind() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell's text, statement column (0 is the row id).
    std::string Cell(int row, int column) const;

private:
    QVariant Foreground(int row, int column) const;
    QVariant Font(int row, int column) const;
    bool IsUnread(int row) const;

    const msg::CLanguageTable& language_;
    msg::CFolderQuery* query_ = nullptr;
    int kind_ = -1;
    int rows_ = 0;
    int sortColumn_ = -1;
    QStringList headers_;
    QFont normal_;
    QFont bold_;
    std::string submitted_, sent_, delivered_;
};
