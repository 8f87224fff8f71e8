#pragma once
// Draws the contacts' group column: one 13-pixel swatch per group the
// contact belongs to, in the group's colour, 17 pixels apart, cut at the
// column's right edge. Also shows a cell's full text as a tip when the cell
// shows it cut short.

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <vector>

struct GroupSwatch {
    QRect rect;
    int group;
};

// The swatches of a contact in the cell's bounds: groups 0-63 from the bits
// of `groups`, 64-127 from those of `hgroups`.
std::vector<GroupSwatch> GroupSwatches(const QRect& bounds, std::uint64_t groups, std::uint64_t hgroups);

// The colour of a group's icon id; ids outside 0-5 count as 0.
QColor GroupIconColour(int iconId);

class CGroupSwatchDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `iconOf` gives the icon id of a group number (0 when it has none).
    explicit CGroupSwatchDelegate(std::function<int(int group)> iconOf, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    std::function<int(int)> iconOf_;
};
