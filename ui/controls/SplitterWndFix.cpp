/*
 * A splitter whose panes never collapse and whose dividers are placed by hand against per-pane
 * minimums kept in minimum_.
 */
#include "ui/controls/SplitterWndFix.h"

#include <algorithm>

CSplitterWndFix::CSplitterWndFix(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
}

void CSplitterWndFix::SetPaneMinimum(int index, int pixels)
{
    if (index < 0)
        return;
    // The vector grows on demand; a pane never given a minimum reads 0.
    if (size_t(index) >= minimum_.size())
        minimum_.resize(size_t(index) + 1, 0);
    minimum_[size_t(index)] = pixels;
    // The minimum also goes on the pane widget when it exists, along the splitter's orientation.
    if (QWidget* pane = widget(index)) {
        if (orientation() == Qt::Horizontal)
            pane->setMinimumWidth(pixels);
        else
            pane->setMinimumHeight(pixels);
    }
}

int CSplitterWndFix::PaneMinimum(int index) const
{
    return index >= 0 && size_t(index) < minimum_.size() ? minimum_[size_t(index)] : 0;
}

void CSplitterWndFix::TrackColumnSize(int x, int column)
{
    Track(x, column);
}

void CSplitterWndFix::TrackRowSize(int y, int row)
{
    Track(y, row);
}

void CSplitterWndFix::Track(int pos, int index)
{
    QList<int> s = sizes();
    // The index needs a following pane to trade size with.
    if (index < 0 || index + 1 >= s.size())
        return;
    // The divider position is measured from the splitter's edge; the pane
    // starts after the panes and handles before it.
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += s[i] + handleWidth();
    const int wanted = std::max(PaneMinimum(index), pos - start);
    const int pair = s[index] + s[index + 1];
    // With handles 5 wide, sizes {200, 300} and minimums {100, 50}: pos 150 gives {150, 350}, pos
    // 40 gives {100, 400}, pos 480 gives {450, 50}. The pair's total never changes, and when both
    // minimums do not fit, the later pane's minimum wins.
    s[index] = std::min(wanted, pair - PaneMinimum(index + 1));
    s[index + 1] = pair - s[index];
    setSizes(s);
    update();
}
