#pragma once
// The import wizard adding contacts to the address book and, when a group is
// given, to that group. Rows whose number someone has already put that contact
// in the group and are listed as failed. The rows are written only when the
// run has no failures or the user goes on past them; while the failures are
// shown nothing is written and no lock is held.
//
// Each run writes on a command worker: the dialog goes on painting and shows
// its progress in the title, with the wait cursor and its controls disabled;
// Esc and the close box do nothing meanwhile. Destroyed meanwhile, the
// dialog waits for the run, which ends whole.

#include "ui/dialogs/ImportDlg.h"

#include <functional>
#include <memory>

namespace msg {
class CMessageDb;
}
class CCommandRun;

class CImportContactsDlg : public CImportDlg {
    Q_OBJECT
public:
    CImportContactsDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int groupId,
                       msg::CsvSource source, QWidget* parent = nullptr);
    ~CImportContactsDlg() override;

    // The field id of each contact field, in the menu's order.
    int FieldId(msg::ContactField field) const { return kFirstFieldId + static_cast<int>(field); }
    // Called after the import was committed (the folder counters follow it).
    void SetCommittedHandler(std::function<void()> handler) { committed_ = std::move(handler); }
    // True while a run writes on the worker.
    bool Importing() const;
    void reject() override;

protected:
    void RegisterFields() override;
    bool ProcessRows() override;
    bool FinishImport() override;

private:
    msg::ContactImportOptions Options();
    // Starts a run on the worker; its result is taken by RunEnded.
    void Run(bool commitWithFailures);
    void RunEnded(const msg::ContactImportResult& result);
    // Tells how many birth dates were not understood and left empty.
    void ShowUnreadDates();
    void Finish();

    // A member of this class: it waits for a run before the base's file,
    // whose lines the run reads, goes.
    std::unique_ptr<CCommandRun> run_;
    msg::CMessageDb& db_;
    int groupId_;
    bool committed_run_ = false;
    std::size_t unreadDates_ = 0;
    std::vector<std::string> unreadDateSamples_;
    std::function<void()> committed_;
};
