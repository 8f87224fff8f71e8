#pragma once
// The schedule of the background service: the data source and statement the
// synchroniser reads, when and how often the sender sends. OK checks the
// input, stores it in the settings record and hands it to the service as
// commands over the service link; the dialog stays open until the service
// reports that the statement ran ("SQL OK"). Cancel closes it, and the
// caller stops the service.

#include "core/settings/ScheduleSettings.h"
#include "ui/dialogs/DialogA.h"

#include <cstdint>
#include <functional>
#include <string>

class CServiceJobs;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace msg {
class CLanguageTable;
class CNamedPipe;
}

class CSettingsDlg : public CDialogA {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>;   // the current Unix second

    CSettingsDlg(const msg::CLanguageTable& language, QWidget* parent = nullptr);

    // Set before the dialog runs.
    void SetCredentials(const std::string& userName, const std::string& password);
    void SetDatabasePath(const std::string& path);
    void SetClientAppId(const std::string& appId);
    // The pipe the commands go through, and the queue that sends them.
    void SetPipeServer(msg::CNamedPipe* pipe, CServiceJobs* jobs);
    void SetClock(Clock clock);

    // The OK button.
    void ApplySettings();
    // Reports of the service, forwarded by the frame.
    void OnOdbcConnectError();
    // A failure the service reported, with where its log tells the reason.
    static QString ServiceErrorText(const msg::CLanguageTable& language, const char* key);
    void OnServiceClose();
    void OnSqlError();
    // The service is being started or stopped, or commands are on their way:
    // OK waits.
    void SetPending(bool pending);

    QComboBox* DsnBox() const { return dsn_; }
    QPlainTextEdit* SqlEdit() const { return sql_; }
    QCheckBox* StartNowBox() const { return startNow_; }
    QCheckBox* RunOnceBox() const { return runOnce_; }
    QLabel* StartsLabel() const { return startsLabel_; }
    QDateTimeEdit* StartTimeEdit() const { return startTime_; }
    QLabel* SenderIntervalLabel() const { return senderLabel_; }
    QSpinBox* SenderCountEdit() const { return senderCount_; }
    QComboBox* SenderUnitBox() const { return senderUnit_; }
    QSpinBox* SyncCountEdit() const { return syncCount_; }
    QComboBox* SyncUnitBox() const { return syncUnit_; }
    QLabel* PendingLabel() const { return pendingLabel_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // The send texts the last successful OK left (they outlive one press).
    const msg::ScheduleTexts& Texts() const { return texts_; }

protected:
    void OnInitDialog() override;

private:
    void BuildLayout();
    void FillDataSources();
    void ShowRecord(const msg::AppSettings& record);
    void OnStartNow();
    void OnRunOnce();
    msg::ScheduleForm ReadForm();
    int64_t CountOf(QSpinBox* edit, int64_t& held) const;
    void ShowError(const msg::ScheduleCheck& check);
    void SendCommands(std::vector<std::string> commands);
    void UpdateOk();
    void Box(const QString& text);

    const msg::CLanguageTable& language_;
    msg::ScheduleSession session_;
    msg::ScheduleTexts texts_;
    msg::CNamedPipe* pipe_ = nullptr;
    CServiceJobs* jobs_ = nullptr;
    Clock clock_;
    int64_t senderHeld_ = 0;   // a count that is not a number keeps these
    int64_t syncHeld_ = 0;
    bool pending_ = false;
    bool sending_ = false;

    QComboBox* dsn_;
    QPlainTextEdit* sql_;
    QCheckBox* startNow_;
    QLabel* startsLabel_;
    QDateTimeEdit* startTime_;
    QCheckBox* runOnce_;
    QLabel* senderLabel_;
    QSpinBox* senderCount_;
    QComboBox* senderUnit_;
    QSpinBox* syncCount_;
    QComboBox* syncUnit_;
    QLabel* pendingLabel_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
