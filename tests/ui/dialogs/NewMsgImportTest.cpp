/*
 * Checks that loading recipients from a data file replaces the composer's earlier rows and tag
 * columns. The test writes a small CSV file to a temporary directory and makes the file dialog
 * return its path. It then scripts the nested import dialog through the world's nested hook to map
 * two columns to fields and turn the third into a tag column. The composer is seeded with an old
 * tag column and a row first, so the checks after OnImportRecipients can show that both are gone
 * and that the new tag reaches the tag menu.
 */
#include "tests/support/TempDir.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/RecipientModel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/ImportBatchDlgA.h"
#include "ui/dialogs/NewMsgDlg.h"

#include "ComposerWorld.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QMenu>
#include <QTest>

#include <fstream>

// "Load from data file": the file's rows and tag columns replace the
// recipients and the earlier tag columns.
class NewMsgImportTest : public QObject {
    Q_OBJECT

private slots:
    void dataFileReplacesRecipientsAndTagColumns()
    {
        uitest::ComposerWorld world;
        testsupport::TempDir dir;
        const std::string path = (dir.path() / "list.csv").string();
        // Written in binary so the CRLF after the header and the bare LF after each row reach the
        // importer unchanged; the header row is dropped by the Ignore box checked below.
        std::ofstream(path, std::ios::binary) << "mobile;first;town\r\n4912345;Ann;Bonn\n4955555;Cid;Ulm\n";
        // The handler captures path by reference, so it is cleared at the end of the test before
        // path goes out of scope.
        CFileDialog::SetHandler([&](const CFileDialog::Request&) { return QString::fromStdString(path); });
        // Runs when the composer opens the import dialog modally; the static_cast relies on that
        // being the only nested dialog this test opens.
        world.nested = [](QDialog& d) {
            auto& w = static_cast<CImportBatchDlgA&>(d);
            // The column mapping below needs the file's columns, so it waits until the file has
            // been read.
            w.WaitForFile();
            w.IgnoreBox()->setChecked(true);
            // The expected rows hold the number in slot 0 and the first name in slot 2, so column
            // 0 maps to the first field id and column 1 to the id two places on.
            w.MapColumn(0, CImportDlg::kFirstFieldId);
            w.MapColumn(1, CImportDlg::kFirstFieldId + 2);
            // The third column becomes a new tag named Town, which ends up as slot 4 of each row;
            // the field menu is hidden before moving to the next step.
            w.OnHeaderClicked(2);
            w.AddTag(QStringLiteral("Town"));
            w.FieldMenu()->hide();
            w.OnNextStep();
            return w.result();
        };
        world.Run([](CNewMsgDlg& dialog) {
            CEditableListCtrl* list = dialog.RecipientList();
            // An earlier tag column at index 4, with a row that uses it, gives the import
            // something to replace.
            list->InsertColumnIfNew(QStringLiteral("Old tag"), 4, 90);
            list->AppendRows({msg::RecipientRow{"4900000", "", "Old", "", "x"}});
            dialog.OnImportRecipients();
            // Four fixed columns plus the one imported tag: the old tag column was removed, not
            // shifted along.
            QCOMPARE(list->ColumnCount(), 5);
            QCOMPARE(list->GetColumnCaption(4), QStringLiteral("Town"));
            QVERIFY(!list->HasColumn(QStringLiteral("Old tag")));
            QCOMPARE(list->Model().Rows(), (msg::RecipientRows{msg::RecipientRow{"4912345", "", "Ann", "", "Bonn"},
                                                               msg::RecipientRow{"4955555", "", "Cid", "", "Ulm"}}));
            bool tagOffered = false;
            // The tag menu shows each tag inside guillemets, so the imported column must appear as
            // «Town».
            for (QAction* action : dialog.TagMenu()->actions())
                tagOffered = tagOffered || action->text() == QStringLiteral("\u00ABTown\u00BB");
            QVERIFY(tagOffered);
            dialog.reject();
        });
        CFileDialog::SetHandler({});
    }
};

UI_TEST_CLASS(NewMsgImportTest)
#include "NewMsgImportTest.moc"
