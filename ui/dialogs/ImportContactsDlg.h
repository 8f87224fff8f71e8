#pragma once
// The import wizard adding contacts to the address book and, when a group is
// given, to that group. Rows whose number someone has already put that contact
// in the group and are listed as failed. The rows are written only when the
// run has no failures or the user goes on past them; while the failures are
// shown nothing is written and no lock is held.

#include "ui/dialogs/ImportDlg.h"

#include <functional>

namespace msg {
class CMessageDb;
}

class CImportContactsDlg : public CImportDlg {
    Q_OBJECT
public:
    CImportContactsDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int groupId,
                       std::string bytes, QWidget* parent = nullptr);

    // The field id of each contact field, in the menu's order.
    int FieldId(msg::ContactField field) const { return kFirstFieldId + static_cast<int>(field); }
    // Called after the import was committed (the folder counters follow it).
    void SetCommittedHandler(std::function<void()> handler) { committed_ = std::move(handler); }

protected:
    void RegisterFields() override;
    bool ProcessRows() override;
    bool FinishImport() override;

private:
    msg::ContactImportOptions Options();
    bool Run(bool commitWithFailures);
    // Tells how many birth dates were not understood and left empty.
    void ShowUnreadDates();

    msg::CMessageDb& db_;
    int groupId_;
    bool committed_run_ = false;
    std::size_t unreadDates_ = 0;
    std::vector<std::string> unreadDateSamples_;
    std::function<void()> committed_;
};
