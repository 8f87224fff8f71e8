#pragma once
// The splitter of the main window. A pane dragged below its minimum stops
// at the minimum instead of collapsing.

#include <QSplitter>

#include <vector>

class CSplitterWndFix : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitterWndFix(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Ideal and minimum size of a pane (width of a column, height of a row).
    void SetPaneMinimum(int index, int pixels);
    int PaneMinimum(int index) const;

    // Follows a divider dragged to `pos` (splitter coordinates) for the pane
    // before it: the pane gets at least its minimum.
    void TrackColumnSize(int x, int column);
    void TrackRowSize(int y, int row);

private:
    void Track(int pos, int index);

    std::vector<int> minimum_;
};
