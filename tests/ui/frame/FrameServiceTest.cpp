// The frame and its tree over the real qx-service: the Schedule node, its
// picture and its Start/Stop command follow the service; the frame's close
// lets a running service run on without its pipe connections.

#include "ServiceWorld.h"
#include "ui/frame/MainFrame.h"
#include "ui/views/TreeViewEx.h"

#include "QtTestMain.h"

#include <QMenu>
#include <QTest>

using servicetest::kWaitMs;

namespace {

bool Idle(CServiceControl& service)
{
    return QTest::qWaitFor([&] { return !service.IsPending(); }, kWaitMs);
}

bool ShowsImage(CTreeViewEx& tree, int image)
{
    return QTest::qWaitFor([&] { return CTreeViewEx::ItemImage(tree.ScheduleNode()) == image; }, kWaitMs);
}

QAction* ToggleItem(CTreeViewEx& tree)
{
    QMenu* menu = tree.MakeContextMenu(tree.ScheduleNode());
    return menu ? menu->actions().value(0) : nullptr;
}

} // namespace

class FrameServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { servicetest::Sources(); }
    void scheduleNodeFollowsTheService();
};

void FrameServiceTest::scheduleNodeFollowsTheService()
{
    servicetest::ServiceRig rig;
    QVERIFY(rig.Install());
    {
        // Installed and stopped: the node, the stopped picture, Start.
        CMainFrame frame(rig.world.app);
        CTreeViewEx& tree = *frame.TreeView();
        QVERIFY(tree.ScheduleNode());
        QVERIFY(Idle(frame.Service()));
        QVERIFY(ShowsImage(tree, CServiceControl::kImageStopped));
        QCOMPARE(ToggleItem(tree)->text(), rig.world.Text("TV_SCHEDULE_START"));
        QVERIFY(ToggleItem(tree)->isEnabled());

        // The service starts and says so over the pipe.
        frame.Service().StartServiceWithArgs();
        QVERIFY(ShowsImage(tree, CServiceControl::kImageRunning));
        QCOMPARE(ToggleItem(tree)->text(), rig.world.Text("TV_SCHEDULE_STOP"));

        // The frame's close: 201, then 203; the service runs on.
        const size_t mark = rig.Log().size();
        QVERIFY(frame.close());
        QVERIFY(rig.LogHas("Controlling Off\r\n", mark));
        QVERIFY(servicetest::InOrder(rig.Log(), {"Reporting Off\r\n", "Controlling Off\r\n"}, mark));
        QCOMPARE(frame.Service().QueryServiceState(), platform::kServiceRunning);
    }

    // A frame made while the service runs: Stop, greyed while the stop runs.
    CMainFrame frame(rig.world.app);
    CTreeViewEx& tree = *frame.TreeView();
    QVERIFY(Idle(frame.Service()));
    QCOMPARE(CTreeViewEx::ItemImage(tree.ScheduleNode()), CServiceControl::kImageRunning);
    QAction* toggle = ToggleItem(tree);
    QCOMPARE(toggle->text(), rig.world.Text("TV_SCHEDULE_STOP"));
    tree.RunCommand(CTreeViewEx::kToggleSchedule);
    QVERIFY(frame.Service().IsPending());
    QVERIFY(!toggle->isEnabled());
    QVERIFY(Idle(frame.Service()));
    QVERIFY(toggle->isEnabled());
    QCOMPARE(frame.Service().QueryServiceState(), platform::kServiceStopped);
    QVERIFY(ShowsImage(tree, CServiceControl::kImageStopped));
    QCOMPARE(ToggleItem(tree)->text(), rig.world.Text("TV_SCHEDULE_START"));
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

UI_TEST_CLASS(FrameServiceTest)
#include "FrameServiceTest.moc"
