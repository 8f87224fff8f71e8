/*
 * Checks the prompt of CXEdit and CXTextEdit: it is shown as an italic placeholder only while the
 * field is empty and unfocused, and never counts as content. EditPair puts the field under test
 * beside a plain QLineEdit in one window so focus can be moved in and out, and starts with focus
 * on the other field so the prompt shows at once. The table-driven slot covers typed text that
 * matches the prompt, and password fields, whose characters are masked one asterisk each.
 */
#include "ui/controls/XEdit.h"

#include "QtTestMain.h"

#include <QTest>
#include <QVBoxLayout>

namespace {

// A field under test and a second one, so that focus can move away.
template <typename Edit>
struct EditPair {
    QWidget window;
    Edit* edit;
    QLineEdit* other;
    explicit EditPair(const QString& prompt)
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new Edit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The prompt is set before the window is shown.
        edit->SetPrompt(prompt);
        window.show();
        window.activateWindow();
        other->setFocus();
    }
    void FocusEdit()
    {
        edit->setFocus();
        // QTRY_VERIFY waits because activation and focus arrive through the event loop.
        QTRY_VERIFY(edit->hasFocus());
    }
    void FocusOther()
    {
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
    }
};

bool ShowsPromptLook(const QWidget& edit)
{
    // The prompt look is italic text with placeholder colour (119, 121, 118), the same colour
    // ColorFromColorref gives for 0x767977.
    return edit.font().italic() &&
           edit.palette().color(QPalette::PlaceholderText) == QColor(119, 121, 118);
}

} // namespace

class XEditTest : public QObject {
    Q_OBJECT
private slots:
    void promptNeverCountsAsContent();
    void promptEditTable_data();
    void promptEditTable();
    void passwordPromptStaysReadable();
    void presetTextIsContentWhateverItsWords();
    void multiLinePromptFollowsTheSameRules();
};

void XEditTest::promptNeverCountsAsContent()
{
    EditPair<CXEdit> pair(QStringLiteral("User name"));
    CXEdit* edit = pair.edit;
    QVERIFY(edit->IsPromptShown());
    QCOMPARE(edit->placeholderText(), QStringLiteral("User name"));
    // Both Text() and the line edit's own text() read empty while only the prompt shows.
    QCOMPARE(edit->Text(), QString());
    QCOMPARE(edit->text(), QString());
    QVERIFY(ShowsPromptLook(*edit));

    pair.FocusEdit();
    QVERIFY(!edit->IsPromptShown());
    // Taking the focus removes the placeholder and the italic font even before anything is typed.
    QCOMPARE(edit->placeholderText(), QString());
    QVERIFY(!edit->font().italic());
    QTest::keyClicks(edit, QStringLiteral("anna"));
    pair.FocusOther();
    QCOMPARE(edit->Text(), QStringLiteral("anna"));
    QVERIFY(!edit->IsPromptShown());

    pair.FocusEdit();
    // Clearing while focused, then leaving, brings the prompt back.
    edit->clear();
    pair.FocusOther();
    QVERIFY(edit->IsPromptShown());
    QCOMPARE(edit->Text(), QString());

    // SetText counts as content; setting empty text shows the prompt again without any focus
    // change.
    edit->SetText(QStringLiteral("bob"));
    QVERIFY(!edit->IsPromptShown());
    QCOMPARE(edit->Text(), QStringLiteral("bob"));
    edit->SetText(QString());
    QVERIFY(edit->IsPromptShown());
}

void XEditTest::promptEditTable_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("prompt shown reads empty") << "User name" << false << "" << "";
    // Text equal to the prompt, in any case, is kept as typed and not read as the prompt.
    QTest::newRow("prompt word typed") << "User name" << false << "User name" << "User name";
    QTest::newRow("prompt word other case") << "User name" << false << "USER NAME" << "USER NAME";
    // A password shows one asterisk per character: "Password" gives eight, "s3cret" six.
    QTest::newRow("password typed as the prompt") << "Password" << true << "Password" << "********";
    QTest::newRow("password lower case") << "Password" << true << "password" << "********";
    QTest::newRow("password upper case") << "Password" << true << "PASSWORD" << "********";
    QTest::newRow("password other text") << "Password" << true << "s3cret" << "******";
}

void XEditTest::promptEditTable()
{
    QFETCH(QString, prompt);
    QFETCH(bool, password);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    EditPair<CXEdit> pair(prompt);
    pair.edit->SetPassword(password);
    pair.FocusEdit();
    QTest::keyClicks(pair.edit, typed);
    QCOMPARE(pair.edit->displayText(), shown);
    pair.FocusOther();

    // Leaving the field changes nothing of what it holds or shows.
    QCOMPARE(pair.edit->Text(), typed);
    QCOMPARE(pair.edit->displayText(), shown);
    // The prompt returns on leaving only when nothing was typed.
    QCOMPARE(pair.edit->IsPromptShown(), typed.isEmpty());
    QCOMPARE(pair.edit->font().italic(), typed.isEmpty());
    // SetPassword picks the echo mode, which is kept after the focus leaves.
    QCOMPARE(pair.edit->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal);
    // The prompt itself reads as empty.
    if (typed.isEmpty())
        QCOMPARE(pair.edit->placeholderText(), prompt);
}

void XEditTest::passwordPromptStaysReadable()
{
    EditPair<CXEdit> pair(QStringLiteral("Password"));
    pair.edit->SetPassword(true);
    // The prompt is a placeholder, drawn in clear over an empty password.
    QCOMPARE(pair.edit->placeholderText(), QStringLiteral("Password"));
    QCOMPARE(pair.edit->Text(), QString());

    pair.FocusEdit();
    QCOMPARE(pair.edit->placeholderText(), QString());
    // Typing "s3" shows "**" while Text() returns the characters in clear.
    QTest::keyClicks(pair.edit, QStringLiteral("s3"));
    QCOMPARE(pair.edit->displayText(), QStringLiteral("**"));
    QCOMPARE(pair.edit->Text(), QStringLiteral("s3"));

    pair.edit->clear();
    pair.FocusOther();
    QVERIFY(pair.edit->IsPromptShown());
    QCOMPARE(pair.edit->placeholderText(), QStringLiteral("Password"));
}

void XEditTest::presetTextIsContentWhateverItsWords()
{
    EditPair<CXEdit> pair(QStringLiteral("Password"));
    pair.edit->SetPassword(true);
    // Preset text that differs from the prompt only in case is still content and stays masked.
    pair.edit->SetText(QStringLiteral("password"));
    QVERIFY(!pair.edit->IsPromptShown());
    QCOMPARE(pair.edit->Text(), QStringLiteral("password"));
    QCOMPARE(pair.edit->displayText(), QStringLiteral("********"));
    pair.FocusEdit();
    pair.FocusOther();
    QCOMPARE(pair.edit->Text(), QStringLiteral("password"));
}

void XEditTest::multiLinePromptFollowsTheSameRules()
{
    EditPair<CXTextEdit> pair(QStringLiteral("Type your message here"));
    CXTextEdit* edit = pair.edit;
    QVERIFY(edit->IsPromptShown());
    QCOMPARE(edit->Text(), QString());
    QCOMPARE(edit->placeholderText(), QStringLiteral("Type your message here"));
    QVERIFY(ShowsPromptLook(*edit));

    pair.FocusEdit();
    QVERIFY(!edit->IsPromptShown());
    QVERIFY(!edit->font().italic());
    // The prompt in capitals is content like any other text.
    QTest::keyClicks(edit, QStringLiteral("TYPE YOUR MESSAGE HERE"));
    pair.FocusOther();
    QVERIFY(!edit->IsPromptShown());
    QCOMPARE(edit->Text(), QStringLiteral("TYPE YOUR MESSAGE HERE"));

    // The line break is kept in the text read back.
    edit->SetText(QStringLiteral("two\nlines"));
    QCOMPARE(edit->Text(), QStringLiteral("two\nlines"));
    pair.FocusEdit();
    edit->clear();
    pair.FocusOther();
    QVERIFY(edit->IsPromptShown());
    QCOMPARE(edit->Text(), QString());
}

UI_TEST_CLASS(XEditTest)
#include "XEditTest.moc"
