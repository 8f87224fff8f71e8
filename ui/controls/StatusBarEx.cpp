/*
 * Builds the status bar from a custom-painted balance pane and three lock-key labels, all
 * permanent widgets added in that order. CBalancePane keeps a pointer to the bar and, as a friend,
 * paints straight from the bar's logo_ and paneText_. SetPaneText therefore only stores the text
 * and asks the pane to repaint.
 */
#include "ui/controls/StatusBarEx.h"

#include "ui/base/Colorref.h"

#include <QLabel>
#include <QPainter>

class CBalancePane : public QWidget {
public:
    explicit CBalancePane(CStatusBarEx* bar) : QWidget(bar), bar_(bar)
    {
        // Wide enough for the largest balance the gateway reports.
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000000.00 Credit(s)")) + 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect r = rect();
        // An empty text paints the button colour only, without the logo.
        if (bar_->paneText_.isEmpty()) {
            p.fillRect(r, palette().color(QPalette::Button));
            return;
        }
        // The logo sits 17 pixels in from the right edge and is centred for a 14-pixel height: in
        // a 20-pixel pane its top is 3 pixels below the pane's top.
        bar_->logo_.Draw(p, QPoint(r.right() + 1 - 17, r.top() + (r.height() - 14) / 2));
        // The text rectangle ends 18 pixels short of the right, so the text ends left of the logo.
        r.setRight(r.right() - 18);
        p.setPen(ColorFromColorref(0xFF0000));
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, bar_->paneText_);
    }

private:
    CStatusBarEx* bar_;
};

CStatusBarEx::CStatusBarEx(QWidget* parent) : QStatusBar(parent)
{
    logo_.image = QImage(QStringLiteral(":/builtin/balance_logo.bmp"));
    logo_.CreateMask();
    pane_ = new CBalancePane(this);
    addPermanentWidget(pane_);
    // The loop fills lockPanes_ in LockPane order: caps, num, scroll.
    for (QLabel*& lockPane : lockPanes_) {
        lockPane = new QLabel(this);
        lockPane->setAlignment(Qt::AlignCenter);
        addPermanentWidget(lockPane);
    }
}

void CStatusBarEx::SetLockTexts(const std::array<QString, 3>& texts)
{
    lockTexts_ = texts;
    // Each label's minimum width is its text's advance plus 8 pixels.
    for (std::size_t i = 0; i < lockPanes_.size(); ++i)
        lockPanes_[i]->setMinimumWidth(lockPanes_[i]->fontMetrics().horizontalAdvance(texts[i]) + 8);
}

void CStatusBarEx::ShowLockKeys(bool caps, bool num, bool scroll)
{
    // Indexed like lockPanes_, so each flag drives its own label; a key that is off shows an empty
    // text and the label keeps its width.
    const bool on[] = {caps, num, scroll};
    for (std::size_t i = 0; i < lockPanes_.size(); ++i)
        lockPanes_[i]->setText(on[i] ? lockTexts_[i] : QString());
}

void CStatusBarEx::SetPaneText(const QString& text)
{
    paneText_ = text;
    pane_->update();
}

QWidget* CStatusBarEx::BalancePane() const
{
    return pane_;
}
