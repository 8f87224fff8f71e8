#pragma once
// The CSV import wizard both imports share. The mapping page shows the file as
// a table: the user picks the delimiter and the code page, says whether the
// first row is a header and maps columns to fields through a menu on each
// column header. The failed-rows page lists the rows that failed, the failing
// cell marked, with Back and Next. The derived dialogs say which fields exist
// and what processing, finishing and going back do.
//
// The dialog holds the file (msg::CCsvFile): the rows it hands back are views
// into it, valid while the dialog lives. The file is read, decoded and cut
// into lines on a worker when the dialog opens, and cut again there when the
// delimiter changes: a file of tens of megabytes takes a good part of a
// second. Meanwhile the dialog paints, shows the wait cursor and keeps its
// controls off; Esc and the close box do nothing. A file that cannot be read
// is told in a box and the dialog closes (Unreadable).

#include "core/csv/ContactImport.h"
#include "core/csv/CsvFile.h"
#include "ui/dialogs/CodePageDecoder.h"
#include "ui/dialogs/DialogA.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCommandRun;
class CHeaderCtrlEx;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class CImportTableModel;

namespace msg {
class CLanguageTable;
}

class CImportDlg : public CDialogA {
    Q_OBJECT
public:
    static constexpr int kFirstFieldId = 34000;
    // The last id a field command maps: 129 fields and tags in all. A field
    // added after that is listed but its command does nothing.
    static constexpr int kLastFieldId = 34128;
    static constexpr int kClearCommand = 32863;
    static constexpr int kNoField = -1;

    CImportDlg(const msg::CLanguageTable& language, msg::CsvSource source, QWidget* parent = nullptr);
    ~CImportDlg() override;

    // True while the file is read or cut on the worker.
    bool Loading() const;
    // Handles events until the file is read or cut and shown.
    void WaitForFile();
    // After the dialog ended: its file could not be read.
    bool Unreadable() const { return unreadable_; }

    // ---- What the table shows ----
    int Page() const { return page_; }
    int ColumnCount() const { return static_cast<int>(mapping_.size()); }
    // The column's title: its field's text, "<SELECT>" when unmapped on the
    // mapping page, empty when unmapped on the failed-rows page.
    QString ColumnTitle(int column) const;
    // The text of the cell at table row `row` (after the ignored header).
    QString CellText(int row, int column);
    int RowCount() const;
    bool IgnoreFirstRow() const { return ignoreFirstRow_; }
    std::string_view Separators() const { return file_->Separators(); }
    CCodePageDecoder& Decoder() { return decoder_; }
    int FailingColumn(int row) const;

    // ---- Mapping ----
    bool IsColumnMapped(int column) const { return mapping_[static_cast<std::size_t>(column)] != kNoField; }
    // The first column mapped to the field, -1 when none.
    int FindMappedColumn(int fieldId) const;
    // The field command on a column: a field maps to one column at most.
    void MapColumn(int column, int fieldId);
    void ClearColumn(int column);
    // A click on a column's header on the mapping page: opens the field menu under it.
    void OnHeaderClicked(int column);
    int ClickedColumn() const { return clickedColumn_; }

    QTableView* Table() const { return table_; }
    CHeaderCtrlEx* Header() const { return header_; }
    QComboBox* DelimiterCombo() const { return delimiter_; }
    QComboBox* CodePageCombo() const { return codePage_; }
    QCheckBox* IgnoreBox() const { return ignore_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* BackButton() const { return back_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QMenu* FieldMenu() const { return fieldMenu_; }

    void OnNextStep();
    void OnBackStep();
    void reject() override;

protected:
    struct Field {
        int id = kNoField;
        QString text;
    };

    void OnInitDialog() override;

    // The derived dialog's fields (AddImportField); "Clear" follows them.
    virtual void RegisterFields() = 0;
    // Commands of the derived dialog after "Clear" (AddMenuCommand).
    virtual void AddMenuExtras() {}
    // Processes the current rows: fills the failed rows. False (after its
    // box) when the import cannot go on, or when it goes on later: a dialog
    // that processes on a worker calls OnRowsProcessed() once it has.
    virtual bool ProcessRows() = 0;
    // Finishes after a run without failures, or Next on the failed-rows page.
    // False when it cannot, or when it ends the dialog itself later.
    virtual bool FinishImport() = 0;
    // The rows are processed: shows the failures, else finishes.
    void OnRowsProcessed();
    // Back on the failed-rows page.
    virtual void DiscardRun() {}

    // Appends a field to the menu; its id.
    int AddImportField(const QString& text);
    // Adds a field before the menu's separator (a new tag); kNoField, with
    // nothing added, once every field id is taken.
    int InsertImportField(const QString& text);
    bool FieldIdsLeft() const { return nextFieldId_ <= kLastFieldId; }
    const std::vector<Field>& Fields() const { return fields_; }
    QString FieldText(int fieldId) const;
    int FieldOfColumn(int column) const { return mapping_[static_cast<std::size_t>(column)]; }
    QAction* AddMenuCommand(const QString& text, int id, std::function<void()> handler);
    void RequireField(int fieldId) { required_.push_back(fieldId); }

    bool CheckRequiredColumns();
    void SetFailedMode(int page);
    void UpdateStatusText();
    void ShowProgress(const char* key, std::size_t row, std::size_t total);
    void ShowFailedReason(int row);
    // The controls a run on a worker keeps off (Next, Back, the table, the
    // delimiter, code page and header choices).
    void SetControlsEnabled(bool enabled);

    const msg::CLanguageTable& language_;
    const std::vector<std::string_view>& AllRows() const { return file_->Lines(); }
    std::vector<msg::ImportFailedRow> failed_;
    std::vector<std::string_view> current_;

private:
    // Reads and cuts the file on the worker; ShowFile takes it.
    void LoadFile();
    void FileLoaded(std::unique_ptr<msg::CCsvFile> file, const std::string& error);
    void ShowFile();
    void ApplyDelimiter();
    // The lines are cut for the delimiter chosen: the columns follow the first.
    void ShowLines();
    void ApplyCodePage();
    int CodePageInEffect() const;
    void SetCurrentRows(std::vector<std::string_view> rows);
    void RefreshTable();
    void OnClear();
    // A command of the field menu, forwarded by the header: a field maps the
    // clicked column, any other id runs its handler.
    void OnFieldCommand(int command);

    msg::CsvSource source_;   // handed to the worker when the dialog opens
    std::unique_ptr<msg::CCsvFile> file_;
    std::unique_ptr<CCommandRun> load_;
    bool unreadable_ = false;
    std::vector<Field> fields_;
    std::vector<int> mapping_; // field id per column
    std::vector<int> required_;
    std::map<int, std::function<void()>> menuCommands_;
    CCodePageDecoder decoder_;
    bool ignoreFirstRow_ = false;
    int page_ = 0;
    int clickedColumn_ = -1;
    int nextFieldId_ = kFirstFieldId;

    CImportTableModel* model_;
    QTableView* table_;
    CHeaderCtrlEx* header_;
    QLabel* delimiterLabel_;
    QComboBox* delimiter_;
    QLabel* codePageLabel_;
    QComboBox* codePage_;
    QCheckBox* ignore_;
    QPushButton* back_;
    QPushButton* next_;
    QStatusBar* statusBar_;
    QMenu* fieldMenu_;
    QAction* fieldSeparator_ = nullptr;
};
