#pragma once
// The main window's status bar. Its balance pane shows a small coin at the
// right and the balance text right-aligned in blue; without a text the pane
// is plain. Three panes follow for Caps Lock, Num Lock and Scroll Lock: each
// shows its text while its key is on and stays empty otherwise.

#include "ui/base/BitmapMask.h"

#include <QStatusBar>

#include <array>

class CBalancePane;
class QLabel;

class CStatusBarEx : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBarEx(QWidget* parent = nullptr);

    void SetPaneText(const QString& text);
    const QString& PaneText() const { return paneText_; }
    QWidget* BalancePane() const;
    const BitmapMask& Logo() const { return logo_; }

    enum LockPane { kCaps, kNum, kScroll };
    // The texts of the lock panes; each pane is as wide as its text.
    void SetLockTexts(const std::array<QString, 3>& texts);
    void ShowLockKeys(bool caps, bool num, bool scroll);
    QLabel* LockPaneLabel(LockPane pane) const { return lockPanes_[pane]; }

private:
    friend class CBalancePane;
    BitmapMask logo_;
    QString paneText_;
    CBalancePane* pane_ = nullptr;
    std::array<QLabel*, 3> lockPanes_{};
    std::array<QString, 3> lockTexts_;
};
