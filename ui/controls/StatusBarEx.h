#pragma once
// The main window's status bar. Its balance pane shows a small coin at the
// right and the balance text right-aligned in blue; without a text the pane
// is plain.

#include "ui/controls/BitmapMask.h"

#include <QStatusBar>

class CBalancePane;

class CStatusBarEx : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBarEx(QWidget* parent = nullptr);

    void SetPaneText(const QString& text);
    const QString& PaneText() const { return paneText_; }
    QWidget* BalancePane() const;
    const BitmapMask& Logo() const { return logo_; }

private:
    friend class CBalancePane;
    BitmapMask logo_;
    QString paneText_;
    CBalancePane* pane_ = nullptr;
};
