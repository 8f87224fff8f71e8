#pragma once
// The import wizard loading message recipients from a file into the composer.
// It writes nothing: it checks every row's number and hands back the accepted
// rows, the column of each field (number, title, name, surname, then one per
// tag) and the tag names.

#include "ui/dialogs/ImportDlg.h"

class CImportBatchDlgA : public CImportDlg {
    Q_OBJECT
public:
    static constexpr int kNewTagCommand = 32864;
    static constexpr int kFixedFields = 4;

    CImportBatchDlgA(const msg::CLanguageTable& language, msg::CsvSource source, QWidget* parent = nullptr);

    // After IDOK: the accepted lines (no header among them), the field columns
    // (-1 when unmapped; entry 4 + k for tag k) and the tag names.
    const std::vector<std::string_view>& AcceptedRows() const { return current_; }
    const std::vector<int>& MappedColumns() const { return mapped_; }
    const std::vector<std::string>& TagNames() const { return tagNames_; }

    // New Tag on the clicked column: asks for the name. A name that is empty,
    // or equal (letter case ignored) to a field's text, "<SELECT>", a tag or a
    // column title, is ignored: the composer's columns must stay apart. Once
    // every field id is taken the command is off.
    void OnNewTag();
    // The same with the name given.
    void AddTag(const QString& name);

protected:
    void RegisterFields() override;
    void AddMenuExtras() override;
    bool ProcessRows() override;
    bool FinishImport() override;
    void DiscardRun() override;

private:
    void BuildMappedColumns();

    std::vector<int> mapped_;
    std::vector<std::string> tagNames_;
    std::vector<std::size_t> accepted_;
    QAction* newTag_ = nullptr;
};
