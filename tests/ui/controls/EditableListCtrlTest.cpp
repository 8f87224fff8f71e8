/*
 * Drives CEditableListCtrl and CHeaderCtrlEx through mouse, keyboard and menu events and checks
 * the rows, sort order, editing, colours and column widths that result. ListWindow builds a
 * four-column list filled with recipient rows and offers helpers to click headers, double-click
 * cells and find the in-place CLEdit editor. HeaderWindow puts a CHeaderCtrlEx, given a language
 * table read from lng.txt, on a plain QTableView and crops one section's pixels. BoxRecorder and
 * inline handlers swap the core's message-box handler so refused input can be counted without a
 * real dialog. The sort state and grow step are static on CEditableListCtrl, so init resets the
 * sort before every slot and the growth check sets its step back at the end.
 */
#include "core/compose/RecipientText.h"
#include "core/lang/LanguageTable.h"
#include "core/text/MessageBox.h"
#include "core/text/TextRules.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/LEdit.h"
#include "ui/controls/RecipientModel.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Records the boxes the core would show, for the scope.
class BoxRecorder {
public:
    BoxRecorder()
    {
        // Every box is answered with kIdOk and its text stored; the title and flags are ignored.
        // The handler installed before is kept so the destructor can put it back.
        old_ = msg::SetMessageBoxHandler([this](const std::u16string& text, const std::u16string&, unsigned) {
            texts.push_back(text);
            return msg::kIdOk;
        });
    }
    ~BoxRecorder() { msg::SetMessageBoxHandler(old_); }
    std::vector<std::u16string> texts;

private:
    msg::MessageBoxHandler old_;
};

struct ListWindow {
    CEditableListCtrl list;
    explicit ListWindow(msg::RecipientRows rows)
    {
        int column = 0;
        // Columns go in at indices 0 to 3, each asked for 90 pixels wide.
        for (const char* caption : {"GSM", "Title", "Name", "Surname"})
            list.InsertColumnIfNew(QString::fromLatin1(caption), column++, 90);
        list.AppendRows(std::move(rows));
        list.resize(500, 300);
        list.show();
        list.activateWindow();
        if (!QTest::qWaitForWindowExposed(&list))
            qWarning("list not exposed");
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        // Rows shorter than the column read as empty here.
        for (const auto& row : list.Rows())
            texts << QString::fromStdString(row.At(static_cast<std::size_t>(column)));
        return texts;
    }
    void ClickHeader(int column)
    {
        QHeaderView* header = list.horizontalHeader();
        // The click goes to the middle of the section in header viewport coordinates, so it lands
        // on the intended caption.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    QPoint CellCentre(int row, int column) const { return list.visualRect(list.model()->index(row, column)).center(); }
    void DoubleClick(int row, int column)
    {
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    // The editor is looked up as a CLEdit child of the viewport; null means no edit has been
    // opened.
    CLEdit* Editor() const { return list.viewport()->findChild<CLEdit*>(); }
};

msg::RecipientRows SortRows()
{
    // The third row holds only its number, so its other cells read empty; column 2 mixes digits,
    // capitals and small letters to show the byte order of the sort.
    return {{"30000", "", "a"}, {"10000", "", "B"}, {"20000"}, {"40000", "", "1"}, {"50000", "", "A"}};
}

msg::CLanguageTable ProjectLanguage()
{
    msg::CLanguageTable table;
    table.LoadLanguageFile(BUILD_BIN_DIR "/lng.txt");
    return table;
}

} // namespace

class EditableListCtrlTest : public QObject {
    Q_OBJECT
private slots:
    // The sort state is shared by every list, so each slot starts from column 0 ascending.
    void init() { CEditableListCtrl::SetSortState(0, true); }
    void columnsAreAddedOncePerCaption();
    void headerClicksSortInByteOrder();
    void doubleClickEditsTheCellInItsRectangle();
    void slowClickAndF2StartNoEdit();
    void numberCellTable_data();
    void numberCellTable();
    void refusedNumberShowsOneBoxAfterTheEditorClosed();
    void editOfAShortRowPadsIt();
    void sortClosesAnOpenEditorFirst();
    void deleteRemovesExactlyTheSelectedRows();
    void evenRowsAreTinted();
    void headerCaptionColour();
    void headerMarkNeedsFourteenPixels();
    void columnCaptionIsReadCutLikeThroughItsBuffer();
    void columnsGrowToShowCaptionAndNumbersWhole();
    void rowsGrowInStepsAndTheLongestNumberShowsWhole();
    void headerForwardsItsMenuCommandsToItsReceiver();
};

void EditableListCtrlTest::columnsAreAddedOncePerCaption()
{
    CEditableListCtrl list;
    // Inserting "GSM" at 0 pushes "Name" to column 1; "name" then matches it without regard to
    // case and is refused with -1.
    QCOMPARE(list.InsertColumnIfNew(QStringLiteral("Name"), 0, 90), 0);
    QCOMPARE(list.InsertColumnIfNew(QStringLiteral("GSM"), 0, 100), 0);
    QCOMPARE(list.InsertColumnIfNew(QStringLiteral("name"), 2, 90), -1);
    QVERIFY(list.HasColumn(QStringLiteral("gsm")));
    QVERIFY(!list.HasColumn(QStringLiteral("Title")));
    QCOMPARE(list.GetColumnCaption(1), QStringLiteral("Name"));
    QCOMPARE(list.columnWidth(0), 100);
}

void EditableListCtrlTest::headerClicksSortInByteOrder()
{
    ListWindow w(SortRows());
    w.ClickHeader(0);   // the start counts as column 0 ascending
    // The first click on the column already sorted ascending flips it to descending.
    QCOMPARE(w.Column(0), (QStringList{"50000", "40000", "30000", "20000", "10000"}));
    QVERIFY(!CEditableListCtrl::SortAscending());
    // A click on another column sorts that column ascending.
    w.ClickHeader(2);
    // Short rows read empty; digits before capitals before small letters.
    QCOMPARE(w.Column(2), (QStringList{"", "1", "A", "B", "a"}));
    // A second click on the same column reverses it.
    w.ClickHeader(2);
    QCOMPARE(w.Column(2), (QStringList{"a", "B", "A", "1", ""}));
    QCOMPARE(w.list.horizontalHeader()->sortIndicatorSection(), 2);

    // The state is the program's, not the list's.
    ListWindow other(SortRows());
    // The state left by w, column 2 descending, is what this click toggles, so the new list sorts
    // ascending.
    other.ClickHeader(2);
    QCOMPARE(other.Column(2), (QStringList{"", "1", "A", "B", "a"}));
}

void EditableListCtrlTest::doubleClickEditsTheCellInItsRectangle()
{
    ListWindow w(SortRows());
    // Row 1 holds "10000" and "B" before any sort.
    w.DoubleClick(1, 2);
    QTRY_VERIFY(w.Editor() && w.Editor()->isVisible());
    // The editor covers exactly the cell's visual rectangle.
    QCOMPARE(w.Editor()->geometry(), w.list.visualRect(w.list.model()->index(1, 2)));
    QCOMPARE(w.Editor()->text(), QStringLiteral("B"));
    w.Editor()->selectAll();
    // Non-ASCII text must be stored back as the same UTF-8 bytes.
    w.Editor()->insert(QString::fromUtf8("Zo\xC3\xAB"));
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.list.IsEditing());
    QCOMPARE(w.list.Rows()[1].At(2), std::string("Zo\xC3\xAB"));
    // Only the edited cell changes; the number in column 0 stays.
    QCOMPARE(w.list.Rows()[1].At(0), std::string("10000"));
}

void EditableListCtrlTest::slowClickAndF2StartNoEdit()
{
    ListWindow w(SortRows());
    const QPoint cell = w.CellCentre(0, 2);
    QTest::mouseClick(w.list.viewport(), Qt::LeftButton, {}, cell);
    // Each wait is longer than the double-click interval, so the two clicks count as separate
    // single clicks, which must not open an editor.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(w.list.viewport(), Qt::LeftButton, {}, cell);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QVERIFY(!w.list.IsEditing());
    // F2 is sent both to the viewport and to the list, and neither may start an edit.
    QTest::keyClick(w.list.viewport(), Qt::Key_F2);
    QTest::keyClick(&w.list, Qt::Key_F2);
    QVERIFY(!w.list.IsEditing());
    QVERIFY(!w.Editor() || !w.Editor()->isVisible());
}

void EditableListCtrlTest::numberCellTable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("boxes");
    // Spaces, brackets and dashes go and a leading 00 or + is dropped, so "+49 30-1234567" becomes
    // "49301234567"; the "(0)" goes as well, so "0044 (0)20 7946 0000" becomes "442079460000".
    QTest::newRow("trunk zero and international prefix") << "0044 (0)20 7946 0000" << "442079460000" << 0;
    QTest::newRow("spaces and dashes") << "+49 30-1234567" << "49301234567" << 0;
    // Refused input leaves the old number 30000 in place and shows exactly one box.
    QTest::newRow("letters only") << "abc" << "30000" << 1;
    QTest::newRow("too short") << "1234" << "30000" << 1;
}

void EditableListCtrlTest::numberCellTable()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, boxes);
    // Declared before the window, so its handler is in place for the whole edit and put back only
    // after the list is destroyed.
    BoxRecorder recorder;
    ListWindow w(SortRows());
    // With the sort reset by init, row 0 is still the "30000" row.
    w.DoubleClick(0, 0);
    QTRY_VERIFY(w.Editor() && w.Editor()->isVisible());
    w.Editor()->selectAll();
    QTest::keyClicks(w.Editor(), typed);
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.list.IsEditing());
    QCOMPARE(QString::fromStdString(w.list.Rows()[0].At(0)), stored);
    QCOMPARE(int(recorder.texts.size()), boxes);
}

void EditableListCtrlTest::refusedNumberShowsOneBoxAfterTheEditorClosed()
{
    ListWindow w(SortRows());
    int shown = 0;
    bool editingWhenShown = false;
    std::u16string text;
    // The handler copies a real box's effect on focus: a fresh window takes the focus while the
    // list may still be closing its editor. shown and editingWhenShown then record whether the box
    // came once and only after the edit had closed.
    const auto old = msg::SetMessageBoxHandler([&](const std::u16string& t, const std::u16string&, unsigned) {
        ++shown;
        text = t;
        editingWhenShown = editingWhenShown || w.list.IsEditing();
        // A box takes the focus from whatever had it.
        QWidget box;
        box.show();
        box.activateWindow();
        box.setFocus();
        QCoreApplication::processEvents();
        return msg::kIdOk;
    });
    w.DoubleClick(2, 0);
    QTRY_VERIFY(w.Editor() && w.Editor()->isVisible());
    w.Editor()->selectAll();
    QTest::keyClicks(w.Editor(), QStringLiteral("abc"));
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.list.IsEditing());
    // A short wait lets any late second box arrive before the count is read.
    QTest::qWait(50);
    // The old handler goes back before the checks, since a failing check returns at once and the
    // handler captures these locals and w by reference.
    msg::SetMessageBoxHandler(old);
    QCOMPARE(shown, 1);
    QVERIFY(!editingWhenShown);
    QCOMPARE(text, std::u16string(msg::kInvalidPhoneNumberText));
    // The third row keeps its number "20000" after the refusal.
    QCOMPARE(w.list.Rows()[2].At(0), std::string("20000"));
}

void EditableListCtrlTest::editOfAShortRowPadsIt()
{
    ListWindow w({{"20000"}});
    // The row has one cell, so column 3 reads empty; saving an edit there pads the row with empty
    // cells up to it.
    QCOMPARE(w.list.model()->index(0, 3).data().toString(), QString());
    w.DoubleClick(0, 3);
    QTRY_VERIFY(w.Editor() && w.Editor()->isVisible());
    QTest::keyClicks(w.Editor(), QStringLiteral("Smith"));
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.list.IsEditing());
    QCOMPARE(w.list.Rows()[0], (msg::RecipientRow{"20000", "", "", "Smith"}));
}

void EditableListCtrlTest::sortClosesAnOpenEditorFirst()
{
    ListWindow w(SortRows());
    w.DoubleClick(0, 1);   // the row of 30000
    QTRY_VERIFY(w.Editor() && w.Editor()->isVisible());
    QTest::keyClicks(w.Editor(), QStringLiteral("Dr"));
    // The header click first commits the open editor, so "Dr" is stored on the row of 30000 before
    // the rows move.
    w.list.OnHeaderClick(0);
    QVERIFY(!w.list.IsEditing());
    for (const auto& row : w.list.Rows())
        QCOMPARE(row.At(1), std::string(row.At(0) == "30000" ? "Dr" : ""));
}

void EditableListCtrlTest::deleteRemovesExactlyTheSelectedRows()
{
    ListWindow w({{"10000"}, {"20000"}, {"30000"}, {"40000"}, {"50000"}});
    auto* selection = w.list.selectionModel();
    selection->select(w.list.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(w.list.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // SelectedRows returns the indices in ascending order; only rows 1 and 3 are removed, and the
    // selection is left empty.
    QCOMPARE(w.list.SelectedRows(), (std::vector<int>{1, 3}));
    w.list.DeleteSelectedRows();
    QCOMPARE(w.Column(0), (QStringList{"10000", "30000", "50000"}));
    QVERIFY(w.list.SelectedRows().empty());
}

void EditableListCtrlTest::evenRowsAreTinted()
{
    ListWindow w(SortRows());
    // Rows 0 and 2 carry the tint (200, 222, 255); row 1 has no background at all.
    QCOMPARE(w.list.model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(200, 222, 255));
    QVERIFY(!w.list.model()->index(1, 1).data(Qt::BackgroundRole).isValid());
    QCOMPARE(w.list.model()->index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(200, 222, 255));
    uitest::SaveScreenshot(w.list, QStringLiteral("recipient-list"));
}

namespace {

struct HeaderWindow {
    // The language table is declared before the view, so it is built before the header is created
    // with it and is destroyed only after the view and the header it holds.
    msg::CLanguageTable language = ProjectLanguage();
    // Zero rows and two columns, so only the header is drawn.
    QStandardItemModel model{0, 2};
    QTableView view;
    CHeaderCtrlEx* header;
    explicit HeaderWindow(const QStringList& captions, int width = 120)
    {
        model.setHorizontalHeaderLabels(captions);
        header = new CHeaderCtrlEx(language);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        // A minimum of 1 lets sections be set as narrow as 13 pixels.
        header->setMinimumSectionSize(1);
        for (int c = 0; c < captions.size(); ++c)
            header->resizeSection(c, width);
        view.resize(400, 120);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("header not exposed");
    }
    QImage Section(int column) const
    {
        const QImage all = header->grab().toImage();
        // Copies one section's pixels, using its position in the header viewport.
        return all.copy(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    }
};

int CountPixels(const QImage& image, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool Reddish(QColor c)
{
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

} // namespace

void EditableListCtrlTest::headerCaptionColour()
{
    // The first caption is the table's own text for that key and the second its lower-case form;
    // only the exact text is drawn in red.
    const QString unmapped = QString::fromStdU16String(ProjectLanguage().LookupText(u"<SELECT>"));
    QVERIFY(!unmapped.isEmpty());
    HeaderWindow w({unmapped, unmapped.toLower()});
    uitest::SaveScreenshot(w.view, QStringLiteral("header-ctrl-ex"));
    QVERIFY(CountPixels(w.Section(0), Reddish) > 5);
    QCOMPARE(CountPixels(w.Section(1), Reddish), 0);
}

void EditableListCtrlTest::headerMarkNeedsFourteenPixels()
{
    // The mark appears only when the section is at least 14 pixels wide. Its bar sits 3 rows above
    // the middle: for width 14 the checked columns are 1 to 7, all dark; for 13 they are 0 to 6,
    // all left light.
    for (const int width : {13, 14}) {
        HeaderWindow w({QString(), QString()}, width);
        const QImage section = w.Section(0);
        const int m = section.height() / 2;
        // The bar above the triangle: 7 black pixels from 13 to 7 before the right edge.
        int dark = 0;
        for (int x = width - 13; x <= width - 7; ++x)
            dark += section.pixelColor(x, m - 3).lightness() < 60 ? 1 : 0;
        QCOMPARE(dark, width >= 14 ? 7 : 0);
        w.header->SetDropDownMark(false);
    }
    HeaderWindow off({QString()}, 40);
    off.header->SetDropDownMark(false);
    const QImage section = off.Section(0);
    // With the mark off, the bar's place, 10 pixels from the right edge, stays light.
    QVERIFY(section.pixelColor(40 - 10, section.height() / 2 - 3).lightness() > 60);
}

void EditableListCtrlTest::columnCaptionIsReadCutLikeThroughItsBuffer()
{
    // A caption is read back as at most 127 UTF-16 units. With 126 'd's the pair fills units 127
    // and 128, so the cut at 127 leaves half a pair, which goes too; with 125 'f's the pair ends
    // at unit 127 and is kept.
    const QString pair = QStringLiteral("\U0001F600");   // two UTF-16 units
    const struct {
        QString caption, read;
    } cases[] = {
        {QString(127, u'a'), QString(127, u'a')},
        {QString(128, u'b'), QString(127, u'b')},
        {QString(300, u'c'), QString(127, u'c')},
        // A pair cut in the middle loses its first half as well.
        {QString(126, u'd') + pair + QStringLiteral("e"), QString(126, u'd')},
        {QString(125, u'f') + pair + QStringLiteral("g"), QString(125, u'f') + pair},
    };
    for (const auto& c : cases) {
        CEditableListCtrl list;
        QCOMPARE(list.InsertColumnIfNew(c.caption, 0, 90), 0);
        QCOMPARE(list.GetColumnCaption(0), c.read);
    }
}

void EditableListCtrlTest::columnsGrowToShowCaptionAndNumbersWhole()
{
    CEditableListCtrl list;
    list.InsertColumnIfNew(QStringLiteral("Mobile number"), 0, 100);
    list.InsertColumnIfNew(QStringLiteral("Title of a very long caption"), 1, 40);
    // The asked width is the least.
    QVERIFY(list.columnWidth(0) >= 100);
    // The narrow 40 is raised to what the caption needs.
    QVERIFY(list.columnWidth(1) >= list.horizontalHeader()->sectionSizeHint(1));
    const QString number = QStringLiteral("491510000012345");
    list.AppendRows({msg::RecipientRow{"4915", "Mr"}, msg::RecipientRow{number.toStdString(), "Ms"}});
    const int text = QFontMetrics(list.font()).horizontalAdvance(number);
    // After the 15-digit number is added, the column is wider than that text.
    QVERIFY2(list.columnWidth(0) > text, qPrintable(QStringLiteral("%1 <= %2").arg(list.columnWidth(0)).arg(text)));
    // Shorter numbers later never narrow it.
    const int wide = list.columnWidth(0);
    list.AppendRows({msg::RecipientRow{"1", ""}});
    QCOMPARE(list.columnWidth(0), wide);
}

// Many rows are appended a step per turn of the event loop, the first at
// once; the number column shows the longest number the reader found whole,
// and the owner is told once when every row is in. A change through the list
// meanwhile appends the rest first, so no row is lost or reordered.
void EditableListCtrlTest::rowsGrowInStepsAndTheLongestNumberShowsWhole()
{
    // Two rows are added per step; the setting is static, so it is set back to 0 at the end.
    CEditableListCtrl::SetGrowStepRows(2);
    const QString longest = QStringLiteral("4915100000123456");
    auto rows = [&] {
        return msg::RecipientRows{{"4911"}, {"4912"}, {longest.toStdString()}, {"4913"}, {"4914"}};
    };
    for (const bool interrupted : {false, true}) {
        ListWindow w({{"4900"}});
        int grown = 0;
        w.list.GrowRows(rows(), msg::LongestNumberRow(rows()), [&] { ++grown; });
        // The list starts with one row and the first step adds two at once, giving three.
        QCOMPARE(w.list.RowCount(), 3);   // the first step at once
        QVERIFY(w.list.Growing());
        // An append during the growth first adds the remaining rows, so "4999" comes last and no
        // row is lost or reordered.
        if (interrupted)
            w.list.AppendRows({msg::RecipientRow{"4999"}});
        else
            QTRY_VERIFY(!w.list.Growing());
        QVERIFY(!w.list.Growing());
        // The callback runs exactly once on both paths.
        QCOMPARE(grown, 1);
        QStringList expected{"4900", "4911", "4912", longest, "4913", "4914"};
        if (interrupted)
            expected << "4999";
        QCOMPARE(w.Column(0), expected);
        QVERIFY(w.list.columnWidth(0) > QFontMetrics(w.list.font()).horizontalAdvance(longest));
    }
    CEditableListCtrl::SetGrowStepRows(0);
}

void EditableListCtrlTest::headerForwardsItsMenuCommandsToItsReceiver()
{
    HeaderWindow w({QStringLiteral("a"), QStringLiteral("b")});
    std::vector<int> received;
    w.header->SetCommandReceiver([&](int command) { received.push_back(command); });
    QMenu menu;
    // Only actions that carry data forward it as a command.
    menu.addAction(QStringLiteral("first"))->setData(34000);
    menu.addAction(QStringLiteral("plain"));   // no command: nothing to forward
    menu.addAction(QStringLiteral("clear"))->setData(32863);
    w.header->AttachMenu(&menu);
    // Attaching the same menu twice must not make a command arrive twice.
    w.header->AttachMenu(&menu);   // once is enough: no command arrives twice
    w.header->ShowMenu(&menu, 1);
    QTRY_VERIFY(menu.isVisible());
    // Triggered in the order clear, plain, first; the plain action sends nothing, so two commands
    // arrive, in that order.
    menu.actions().at(2)->trigger();
    menu.actions().at(1)->trigger();
    menu.actions().at(0)->trigger();
    menu.hide();
    QCOMPARE(received, (std::vector<int>{32863, 34000}));
}

UI_TEST_CLASS(EditableListCtrlTest)
#include "EditableListCtrlTest.moc"
