#pragma once
// The composer's world for window tests: private folders, a real db.db with
// contacts, a gateway client holding the registered senders, and message
// boxes answered by the test.

#include "core/gateway/TcpIpClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/AppObjects.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/NewMsgDlg.h"

#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// The project's texts, with the contact column captions the composer's list
// starts with, whichever fragment holds them.
inline void LoadComposerLanguage(msg::CLanguageTable& table)
{
    std::string bytes = testsupport::ReadFileBytes(BUILD_BIN_DIR "/lng.txt");
    const std::u16string extra = u"\r\nLV_CONTACTS_GSM\tMobile number\r\nLV_CONTACTS_TITLE\tTitle\r\n"
                                 u"LV_CONTACTS_NAME\tName\r\nLV_CONTACTS_SURNAME\tSurname\r\n";
    for (const char16_t c : extra) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    table.ParseLanguageText(bytes);
}

struct ComposerWorld {
    testsupport::IsolatedUserDirs dirs;
    testsupport::TestDatabase data;
    std::unique_ptr<msg::CTcpIpClient> client;
    AppObjects app;
    std::vector<QString> boxes;
    std::vector<CMessageBox::Request> requests;
    // The answer to a question box.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Set when a box was shown while a transaction was open on the store.
    bool boxInTransaction = false;
    // Answers the dialogs the composer opens.
    CModal::Hook nested;

    explicit ComposerWorld(std::vector<std::string> senders = {"Shop", "44790", "4479011"})
    {
        LoadComposerLanguage(data.language());
        client = std::make_unique<msg::CTcpIpClient>(data.language(), nullptr);
        senders.push_back(data.language().LookupUtf8("Alphanumeric"));
        client->SetSenderNames(senders);
        app.language = &data.language();
        app.db = &data.db();
        app.gateway = client.get();
        data.Exec("INSERT INTO tblContact(`GSM`, `TITLE`, `NAME`, `SURNAME`) VALUES"
                  "('447946000001', 'Mr', 'Sean', 'O''Brien'), ('441234567', '', 'Office', '2'),"
                  "('447946000003', 'Ms', 'Eve', 'Lind');");
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            boxes.push_back(r.text);
            requests.push_back(r);
            boxInTransaction = boxInTransaction || !sqlite3_get_autocommit(data.handle());
            return r.icon == CMessageBox::Icon::Question ? answer : QMessageBox::Ok;
        });
    }
    ~ComposerWorld()
    {
        CMessageBox::SetHandler({});
        CModal::SetHook({});
    }

    // Opens the composer; `drive` acts on it, shown, in place of the user.
    int Run(CNewMsgDlg& dialog, const std::function<void(CNewMsgDlg&)>& drive)
    {
        CModal::SetHook([&](QDialog& d) {
            if (&d != &dialog)
                return nested ? nested(d) : int(QDialog::Rejected);
            d.show();
            d.activateWindow();
            if (!QTest::qWaitForWindowExposed(&d))
                qWarning("composer not exposed");
            drive(static_cast<CNewMsgDlg&>(d));
            const int result = d.result();
            d.hide();
            return result;
        });
        return dialog.DoModal();
    }
    int Run(const std::function<void(CNewMsgDlg&)>& drive, std::int64_t draftId = -1)
    {
        CNewMsgDlg dialog(app, draftId);
        return Run(dialog, drive);
    }
    QString Text(const char* key) { return LangText(data.language(), key); }
};

} // namespace uitest
