/*
 * Implements the shared import wizard. A CSV file is read on a CCommandRun worker and shown in a
 * table whose model asks the dialog for each cell. The user maps columns to fields through a
 * header menu. Page 0 is the mapping page with the delimiter, code page and header-row controls.
 * Next checks the required columns and calls the subclass's ProcessRows; when failed_ holds rows,
 * page 1 shows only those, each coloured in its failing column. Subclasses register fields and
 * menu extras in OnInitDialog and implement ProcessRows, FinishImport and DiscardRun. current_
 * holds the lines on show as views into file_'s text.
 */
#include "ui/dialogs/ImportDlg.h"

#include "core/csv/CsvText.h"
#include "core/text/TextRules.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/Colorref.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/lists/CommandRun.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kColumnWidth = 90;

struct CodePageItem {
    const char* text; // shown as it is, except the first, a language key
    int codePage;
};
// The entry's position is its combo index and the code page is its item data. Only the entry with
// code page 3 has its text looked up in the language table.
constexpr CodePageItem kCodePages[] = {
    {"Local (Default)", 3}, {"ISOLatin1", 28591}, {"ISOLatin2", 28592},    {"ISOLatin3", 28593},
    {"ISOLatin4", 28594},   {"ISOLatin7", 28597}, {"ISOLatin8", 28598},    {"Windows-1251", 1251},
    {"Windows-1252", 1252}, {"UTF8", 65001}};
// The position of the UTF8 entry in kCodePages; ShowFile selects it for a Unicode file, so it must
// stay in step with the table.
constexpr int kUtf8Item = 9;
constexpr int kUtf8CodePage = 65001;

const QColor kFailedCell(225, 0, 0);

// A cell shows at most this many characters: the table is for choosing the
// columns, and laying out a field of megabytes on every repaint froze the
// window. The whole field is still what the import reads.
constexpr qsizetype kShownCellChars = 260;

QString ShownCellText(CCodePageDecoder& decoder, std::string_view raw)
{
    // No character of the offered code pages takes more than four bytes.
    constexpr std::size_t kShownBytes = 4 * kShownCellChars;
    // Example: a 5000-byte Latin-1 field decodes only its first 1040 bytes, and the truncate below
    // cuts those to 260 characters.
    QString text = decoder.Decode(raw.substr(0, kShownBytes));
    // Shown as it is stored: a stray NUL of a file of bytes is dropped.
    text.remove(QChar(u'\0'));
    if (text.size() > kShownCellChars) {
        text.truncate(kShownCellChars);
        // Sizes count UTF-16 units. A surrogate pair split by the cut would leave half a
        // character, so its high half goes too, leaving 259 units.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

// The rows of the table: cells are split and decoded only when shown.
class CImportTableModel : public QAbstractTableModel {
public:
    explicit CImportTableModel(CImportDlg& dialog) : QAbstractTableModel(&dialog), dialog_(dialog) {}

    void Reset()
    {
        // A reset makes the view ask again for the row and column counts; it is needed after
        // current_ or mapping_ change size.
        beginResetModel();
        endResetModel();
    }
    void Repaint()
    {
        // Keeps the table's shape and asks again for every cell and header, which is enough after
        // a code page or mapping change. An empty table only refreshes header section 0.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: only the invisible root has rows and columns.
        return parent.isValid() ? 0 : dialog_.RowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : dialog_.ColumnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return dialog_.CellText(index.row(), index.column());
        if (role == Qt::BackgroundRole)
            return Background(index);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return dialog_.ColumnTitle(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QVariant Background(const QModelIndex& index) const
    {
        // On the failed page, the cell in the row's failing column is red, ahead of the other
        // colours. Unmapped columns take the button colour, and mapped ones get EvenRowColour on
        // even rows.
        if (dialog_.Page() == 1 && dialog_.FailingColumn(index.row()) == index.column())
            return kFailedCell;
        if (!dialog_.IsColumnMapped(index.column()))
            return dialog_.palette().color(QPalette::Button);
        return index.row() % 2 == 0 ? QVariant(EvenRowColour()) : QVariant();
    }

    CImportDlg& dialog_;
};

// The empty CCsvFile means file_ is never null, so Lines(), Separators() and the other calls work
// before the worker delivers the real file.
CImportDlg::CImportDlg(const msg::CLanguageTable& language, msg::CsvSource source, QWidget* parent)
    : CDialogA(parent), language_(language), source_(std::move(source)),
      file_(std::make_unique<msg::CCsvFile>(std::string())), load_(std::make_unique<CCommandRun>())
{
    model_ = new CImportTableModel(*this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Unmapped columns show their caption in red; the drop-down mark says a
    // click opens the field menu, on the mapping page only.
    header_ = new CHeaderCtrlEx(language, table_);
    table_->setHorizontalHeader(header_);
    header_->setDefaultSectionSize(kColumnWidth);
    connect(header_, &QHeaderView::sectionClicked, this, &CImportDlg::OnHeaderClicked);
    // On the failed page, moving the current row shows in the status bar why that row failed.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ShowFailedReason(current.row());
            });

    delimiterLabel_ = new QLabel(LangText(language, "DLG_IMPORT_LBL_DELIMITER"), this);
    delimiter_ = new QComboBox(this);
    // The item data is the delimiter number passed to CutFor. It equals the combo index, which
    // ShowFile sets from file_->Delimiter().
    delimiter_->addItem(QStringLiteral(";"), 0);
    delimiter_->addItem(QStringLiteral(","), 1);
    delimiter_->addItem(LangText(language, "Tab"), 2);
    delimiter_->addItem(LangText(language, "Space"), 3);
    codePageLabel_ = new QLabel(LangText(language, "DLG_IMPORT_LBL_CODEPAGE"), this);
    codePage_ = new QComboBox(this);
    for (const CodePageItem& item : kCodePages)
        codePage_->addItem(item.codePage == 3 ? LangText(language, item.text) : QString::fromLatin1(item.text),
                           item.codePage);
    ignore_ = new QCheckBox(LangText(language, "DLG_IMPORT_LBL_IGNORE"), this);
    back_ = new QPushButton(LangText(language, "DLG_IMPORT_BTN_CANCEL"), this);
    next_ = new QPushButton(LangText(language, "DLG_IMPORT_BTN_NEXT"), this);
    next_->setDefault(true);
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    fieldMenu_ = new QMenu(this);
    // Commands picked from the header menu are routed to OnFieldCommand.
    header_->SetCommandReceiver([this](int command) { OnFieldCommand(command); });
    header_->AttachMenu(fieldMenu_);

    auto* controls = new QHBoxLayout;
    controls->addWidget(delimiterLabel_);
    controls->addWidget(delimiter_);
    controls->addSpacing(12);
    controls->addWidget(codePageLabel_);
    controls->addWidget(codePage_);
    controls->addSpacing(12);
    controls->addWidget(ignore_);
    controls->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar_);
    resize(560, 400);

    connect(delimiter_, &QComboBox::currentIndexChanged, this, &CImportDlg::ApplyDelimiter);
    connect(codePage_, &QComboBox::currentIndexChanged, this, &CImportDlg::ApplyCodePage);
    connect(ignore_, &QCheckBox::toggled, this, [this](bool checked) {
        ignoreFirstRow_ = checked;
        RefreshTable();
        UpdateStatusText();
    });
    connect(next_, &QPushButton::clicked, this, &CImportDlg::OnNextStep);
    connect(back_, &QPushButton::clicked, this, &CImportDlg::OnBackStep);
}

CImportDlg::~CImportDlg()
{
    // The table and its model ask the dialog for cells: they go while the
    // dialog is still whole, not later among the base's children.
    delete table_;
    delete model_;
}

bool CImportDlg::Loading() const
{
    return load_->Busy();
}

void CImportDlg::WaitForFile()
{
    load_->Wait();
}

void CImportDlg::OnInitDialog()
{
    // The table starts empty: the file's lines come from the worker.
    SetFailedMode(0);
    // The order builds the menu: fields first, then the separator above which InsertImportField
    // puts tags, then Clear and the subclass's commands below it.
    RegisterFields();
    fieldSeparator_ = fieldMenu_->addSeparator();
    AddMenuCommand(LangText(language_, "Clear"), kClearCommand, [this] { OnClear(); });
    AddMenuExtras();
    // Last, so the menu is complete before the load's end callback shows the file.
    LoadFile();
}

void CImportDlg::LoadFile()
{
    struct Loaded {
        std::unique_ptr<msg::CCsvFile> file;
        std::string error;
    };
    // Shared between the worker and the end callback, so the result outlives LoadFile's return.
    auto loaded = std::make_shared<Loaded>();
    const QString path = QString::fromStdString(source_.path);
    SetControlsEnabled(false);
    load_->StartWork(
        [loaded, source = std::move(source_)]() mutable {
            loaded->file = msg::LoadCsvFile(std::move(source), loaded->error);
        },
        [this, loaded, path] {
            SetControlsEnabled(true);
            if (loaded->file) {
                file_ = std::move(loaded->file);
                ShowFile();
                return;
            }
            // Set before the box and done, marking that the dialog ends because the file could not
            // be read.
            unreadable_ = true;
            CMessageBox::Show(this,
                              InsertValues(LangText(language_, "DLG_IMPORT_MSG_CANNOT_READ"),
                                           {path, QString::fromLocal8Bit(loaded->error.c_str())}),
                              CMessageBox::Icon::Error);
            done(QDialog::Rejected);
        });
}

void CImportDlg::ShowFile()
{
    // A Unicode file chooses the code page: its text is UTF-8 (a UTF-16 file
    // was made UTF-8 when it was read).
    {
        // The signals are blocked so the combo change does not call ApplyCodePage before file_ is
        // settled. ShowFile sets the decoder itself right after.
        const QSignalBlocker blockCodePage(codePage_);
        codePage_->setCurrentIndex(file_->IsUnicode() ? kUtf8Item : 0);
    }
    decoder_.SetCodePage(CodePageInEffect());
    {
        // The same holds here: ApplyDelimiter would start a new cut instead of taking the one the
        // file was read with.
        const QSignalBlocker blockDelimiter(delimiter_);
        delimiter_->setCurrentIndex(file_->Delimiter());
    }
    ShowLines();
}

void CImportDlg::ApplyDelimiter()
{
    // The combo is shown on the mapping page only, where all rows are current.
    // Until the new cut is taken the table shows the old one: its lines are
    // views into the same text, which the cut only reads.
    const int chosen = delimiter_->currentData().toInt();
    auto cut = std::make_shared<msg::CCsvFile::Cut>();
    // The cut reads the file on the worker, and the end callback installs it and rebuilds current_
    // and the mapping.
    const bool started = load_->StartWork([cut, file = file_.get(), chosen] { *cut = file->CutFor(chosen); },
                                          [this, cut] {
                                              SetControlsEnabled(true);
                                              file_->TakeCut(std::move(*cut));
                                              ShowLines();
                                          });
    // When the work does not start, the combo goes back to the delimiter in effect, so it never
    // shows a cut that was not made.
    if (!started) {
        const QSignalBlocker blockDelimiter(delimiter_);
        delimiter_->setCurrentIndex(file_->Delimiter());
        return;
    }
    // Controls are disabled only after a successful start; the end callback enables them again.
    SetControlsEnabled(false);
}

void CImportDlg::ShowLines()
{
    current_ = file_->Lines();
    // The column count comes from the first line, and a file with no lines has none. Any new cut
    // resets every mapping to kNoField.
    const int columns = current_.empty() ? 0 : msg::CountCsvFields(current_[0], file_->Separators());
    mapping_.assign(static_cast<std::size_t>(columns), kNoField);
    model_->Reset();
    UpdateStatusText();
}

void CImportDlg::SetControlsEnabled(bool enabled)
{
    for (QWidget* control : {static_cast<QWidget*>(next_), static_cast<QWidget*>(back_),
                             static_cast<QWidget*>(table_), static_cast<QWidget*>(delimiter_),
                             static_cast<QWidget*>(codePage_), static_cast<QWidget*>(ignore_)})
        control->setEnabled(enabled);
}

int CImportDlg::CodePageInEffect() const
{
    // A Unicode file is read as such whichever code page is picked: a UTF-16
    // one was made UTF-8 when the file was read, and a UTF-8 one says so by
    // its mark.
    return file_->IsUnicode() ? kUtf8CodePage : codePage_->currentData().toInt();
}

void CImportDlg::ApplyCodePage()
{
    decoder_.SetCodePage(CodePageInEffect());
    model_->Repaint();
}

int CImportDlg::RowCount() const
{
    const int ignored = ignoreFirstRow_ ? 1 : 0;
    // Example: 10 lines with the first ignored give 9 rows; no lines give 0, not -1.
    return std::max(0, static_cast<int>(current_.size()) - ignored);
}

QString CImportDlg::CellText(int row, int column)
{
    const std::size_t line = static_cast<std::size_t>(row + (ignoreFirstRow_ ? 1 : 0));
    if (line >= current_.size())
        return {};
    // Each cell splits its line again; only the cells on screen are asked for.
    msg::CCsvFieldWalker walker(current_[line], file_->Separators());
    return ShownCellText(decoder_, walker.Field(column));
}

int CImportDlg::FailingColumn(int row) const
{
    const std::size_t index = static_cast<std::size_t>(row + (ignoreFirstRow_ ? 1 : 0));
    // failed_ is indexed like the table rows, and only on page 1. Every other case gives -1, which
    // matches no column.
    return page_ == 1 && index < failed_.size() ? failed_[index].column : -1;
}

QString CImportDlg::FieldText(int fieldId) const
{
    for (const Field& field : fields_)
        if (field.id == fieldId)
            return field.text;
    return {};
}

QString CImportDlg::ColumnTitle(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return {};
    const int field = mapping_[static_cast<std::size_t>(column)];
    if (field != kNoField)
        return FieldText(field);
    // An unmapped column shows the <SELECT> caption on the mapping page and nothing on the failed
    // page.
    return page_ == 0 ? LangText(language_, "<SELECT>") : QString();
}

int CImportDlg::FindMappedColumn(int fieldId) const
{
    if (fieldId == kNoField)
        return -1;
    const auto it = std::find(mapping_.begin(), mapping_.end(), fieldId);
    return it == mapping_.end() ? -1 : static_cast<int>(it - mapping_.begin());
}

void CImportDlg::MapColumn(int column, int fieldId)
{
    if (column < 0 || column >= ColumnCount())
        return;
    // A field is mapped to at most one column, so its old column is cleared first. With kNoField
    // this only rewrites entries that are already kNoField, so ClearColumn changes just its own
    // column.
    for (int& mapped : mapping_)
        if (mapped == fieldId)
            mapped = kNoField;
    mapping_[static_cast<std::size_t>(column)] = fieldId;
    model_->Repaint();
}

void CImportDlg::ClearColumn(int column)
{
    MapColumn(column, kNoField);
}

void CImportDlg::OnClear()
{
    ClearColumn(clickedColumn_);
}

void CImportDlg::OnHeaderClicked(int column)
{
    if (page_ != 0)
        return;
    clickedColumn_ = column;
    header_->ShowMenu(fieldMenu_, column);
}

void CImportDlg::OnFieldCommand(int command)
{
    if (const auto it = menuCommands_.find(command); it != menuCommands_.end()) {
        it->second();
        return;
    }
    // A field id is taken only inside the id range and only once it has been handed out; any other
    // command is ignored.
    if (command >= kFirstFieldId && command <= kLastFieldId && command < nextFieldId_)
        MapColumn(clickedColumn_, command);
}

int CImportDlg::AddImportField(const QString& text)
{
    // Ids are handed out in increasing order, and the menu action's data carries the id back as
    // the command.
    const int id = nextFieldId_++;
    fields_.push_back({id, text});
    fieldMenu_->addAction(text)->setData(id);
    return id;
}

int CImportDlg::InsertImportField(const QString& text)
{
    // A field past the last id could never be chosen from the menu again.
    if (!FieldIdsLeft())
        return kNoField;
    const int id = nextFieldId_++;
    fields_.push_back({id, text});
    // A field inserted later is a tag the user named.
    QAction* action = NewUserTextAction(text, fieldMenu_);
    action->setData(id);
    // Inserted above fieldSeparator_, so tags join the field list ahead of Clear and the extra
    // commands.
    fieldMenu_->insertAction(fieldSeparator_, action);
    return id;
}

QAction* CImportDlg::AddMenuCommand(const QString& text, int id, std::function<void()> handler)
{
    QAction* action = fieldMenu_->addAction(text);
    action->setData(id);
    // A command id registered twice keeps only the latest handler.
    menuCommands_[id] = std::move(handler);
    return action;
}

bool CImportDlg::CheckRequiredColumns()
{
    // Checked on the file's lines, not on current_. An empty file is reported before any missing
    // column.
    if (file_->Lines().empty()) {
        CMessageBox::Show(this, LangText(language_, "DLG_IMPORT_MSG_NO_DATA"), CMessageBox::Icon::Information,
                          QMessageBox::Ok | QMessageBox::Cancel);
        return false;
    }
    for (int field : required_) {
        if (FindMappedColumn(field) < 0) {
            CMessageBox::Show(this, InsertValues(LangText(language_, "DLG_IMPORT_MSG_MARK_N_COL"), {FieldText(field)}),
                              CMessageBox::Icon::Information);
            return false;
        }
    }
    // A file of only its header, ignored, has nothing to import either.
    if (RowCount() == 0) {
        CMessageBox::Show(this, LangText(language_, "DLG_IMPORT_MSG_NO_DATA"), CMessageBox::Icon::Information,
                          QMessageBox::Ok | QMessageBox::Cancel);
        return false;
    }
    return true;
}

void CImportDlg::SetCurrentRows(std::vector<std::string_view> rows)
{
    current_ = std::move(rows);
    RefreshTable();
}

void CImportDlg::RefreshTable()
{
    model_->Reset();
}

void CImportDlg::SetFailedMode(int page)
{
    page_ = page;
    const bool mapping = page == 0;
    // The same button cancels the wizard on the mapping page and goes back from the failed page.
    back_->setText(LangText(language_, mapping ? "DLG_IMPORT_BTN_CANCEL" : "DLG_IMPORT_BTN_BACK"));
    for (QWidget* control : {static_cast<QWidget*>(delimiter_), static_cast<QWidget*>(codePage_),
                             static_cast<QWidget*>(ignore_), static_cast<QWidget*>(delimiterLabel_),
                             static_cast<QWidget*>(codePageLabel_)})
        control->setVisible(mapping);
    // The header menu only works on the mapping page; on the failed page the mapping is fixed.
    header_->setSectionsClickable(mapping);
    header_->SetDropDownMark(mapping);
    if (mapping) {
        // Back on the mapping page the old failures are dropped and every line is shown again.
        failed_.clear();
        SetCurrentRows(file_->Lines());
    } else {
        std::vector<std::string_view> rows;
        rows.reserve(failed_.size());
        for (const msg::ImportFailedRow& row : failed_)
            rows.push_back(file_->Lines()[row.line]);
        SetCurrentRows(std::move(rows));
    }
    UpdateStatusText();
}

void CImportDlg::UpdateStatusText()
{
    const int ignored = ignoreFirstRow_ ? 1 : 0;
    if (page_ == 0) {
        // Example: 101 lines with the first ignored show 100 records found.
        setWindowTitle(InsertValues(LangText(language_, "DLG_IMPORT_MSG_N_REC_FOUND"),
                                    {QString::number(static_cast<qsizetype>(current_.size()) - ignored)}));
        return;
    }
    setWindowTitle(InsertValues(LangText(language_, "DLG_IMPORT_MSG_X_OF_Y_FAILED"),
                                {QString::number(static_cast<qsizetype>(failed_.size()) - ignored),
                                 QString::number(static_cast<qsizetype>(file_->Lines().size()) - ignored)}));
}

void CImportDlg::ShowProgress(const char* key, std::size_t row, std::size_t total)
{
    setWindowTitle(InsertValues(LangText(language_, key), {QString::number(row), QString::number(total)}));
}

void CImportDlg::ShowFailedReason(int row)
{
    if (page_ != 1)
        return;
    const std::size_t index = static_cast<std::size_t>(row + (ignoreFirstRow_ ? 1 : 0));
    if (index >= failed_.size())
        return;
    const msg::ImportFailedRow& failed = failed_[index];
    msg::CCsvFieldWalker walker(file_->Lines()[failed.line], file_->Separators());
    const std::string_view raw = walker.Field(failed.column);
    // A number that passes the check can only have failed as a duplicate; any other is reported as
    // badly formatted.
    const bool valid = msg::CheckPhoneNumber(nullptr, raw, false) == 0;
    statusBar_->showMessage(QStringLiteral("%1: '%2' %3")
                                .arg(ColumnTitle(failed.column), ShownCellText(decoder_, raw),
                                     LangText(language_, valid ? "would create duplicate entry."
                                                               : "contains invalid format.")));
}

void CImportDlg::OnNextStep()
{
    statusBar_->clearMessage();
    if (page_ == 0) {
        // ProcessRows may return false to go on later, as a worker run does; the subclass then
        // calls OnRowsProcessed itself.
        if (CheckRequiredColumns() && ProcessRows())
            OnRowsProcessed();
        return;
    }
    // On the failed page Next goes on past the failures, and the subclass decides whether that
    // ends the import.
    if (FinishImport())
        done(QDialog::Accepted);
}

void CImportDlg::OnRowsProcessed()
{
    // The failed page is shown only when failed_ has more entries than the number of ignored
    // lines. Otherwise the import finishes at once.
    if (failed_.size() > (ignoreFirstRow_ ? 1u : 0u)) {
        SetFailedMode(1);
        table_->setFocus();
        // The first failed row is selected, so its reason shows in the status bar through the
        // current-row handler.
        if (RowCount() > 0)
            table_->selectRow(0);
        return;
    }
    if (FinishImport())
        done(QDialog::Accepted);
}

void CImportDlg::OnBackStep()
{
    statusBar_->clearMessage();
    if (page_ == 0) {
        // Back on the mapping page is Cancel.
        done(QDialog::Rejected);
        return;
    }
    // Lets the subclass drop the run's result before the mapping page reloads every line.
    DiscardRun();
    SetFailedMode(0);
}

void CImportDlg::reject()
{
    // Esc and the close box act as Back on the failed-rows page, and do
    // nothing while the file is read.
    if (!Loading())
        OnBackStep();
}
