/*
 * Lays out and paints the contacts' group swatches, and gives a cell a tip with its full text when
 * that text is cut short. GroupSwatches turns the two 64-bit group masks into rectangles. paint
 * fills each rectangle in the colour that GroupIconColour gives for the group's icon id.
 */
#include "ui/views/GroupSwatchDelegate.h"

#include "ui/base/Colorref.h"
#include "ui/lists/FolderModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// The six group colours as COLORREF: yellow, red, green, cyan, purple, magenta.
constexpr uint32_t kGroupColours[] = {0x00FFFF, 0x0000FF, 0x00FF00, 0xFFFF00, 0x800080, 0xFF00FF};

// Places one swatch per set bit; unset bits take no room. left and right carry across calls, so
// the second mask continues after the first. From a start L, the first swatch spans L+2 to L+15,
// then both edges move to L+17, so the next spans L+19 to L+32. Edges are clamped to the right
// edge, and a swatch left with no width is dropped.
void AddSwatches(std::vector<GroupSwatch>& out, const QRect& bounds, std::uint64_t bits, int base, int& left,
                 int& right)
{
    const int edge = bounds.right() + 1;
    // The loop ends once no higher bit is set, so a mask of 0 adds nothing.
    for (int b = 0; b < 64 && (bits >> b) != 0; ++b) {
        if (((bits >> b) & 1u) == 0)
            continue;
        left = std::min(left + 2, edge);
        right = std::min(right + 15, edge);
        if (right > left)
            out.push_back({QRect(left, bounds.top(), right - left, bounds.height()), base + b});
        left += 15;
        right += 2;
    }
}

} // namespace

std::vector<GroupSwatch> GroupSwatches(const QRect& bounds, std::uint64_t groups, std::uint64_t hgroups)
{
    // Two pixels stay clear above and below the swatches. left and right start together at the
    // cell's left, so the first swatch begins two pixels in.
    const QRect inner = bounds.adjusted(0, 2, 0, -2);
    std::vector<GroupSwatch> out;
    int left = inner.left();
    int right = inner.left();
    AddSwatches(out, inner, groups, 0, left, right);
    AddSwatches(out, inner, hgroups, 64, left, right);
    return out;
}

QColor GroupIconColour(int iconId)
{
    if (iconId < 0 || iconId > 5)
        iconId = 0;
    return ColorFromColorref(kGroupColours[iconId]);
}

CGroupSwatchDelegate::CGroupSwatchDelegate(std::function<int(int)> iconOf, QObject* parent)
    : QStyledItemDelegate(parent), iconOf_(std::move(iconOf))
{
}

void CGroupSwatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    // The base paint draws the background and text first, and the swatches go over it.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariantList sets = index.data(CFolderModel::GroupsRole).toList();
    if (sets.size() != 2)
        return;
    // Stored as signed 64-bit numbers; the bits are what counts.
    const auto groups = static_cast<std::uint64_t>(sets[0].toString().toLongLong());
    const auto hgroups = static_cast<std::uint64_t>(sets[1].toString().toLongLong());
    painter->save();
    for (const GroupSwatch& s : GroupSwatches(option.rect, groups, hgroups))
        painter->fillRect(s.rect, GroupIconColour(iconOf_ ? iconOf_(s.group) : 0));
    painter->restore();
}

bool CGroupSwatchDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int margins = 8;
    // The tip shows only when the text plus 8 pixels of margin is wider than the cell. A cell
    // whose text fits hides any tip still showing.
    if (text.isEmpty() || opt.fontMetrics.horizontalAdvance(text) + margins <= option.rect.width()) {
        QToolTip::hideText();
        return true;   // the whole text shows: no tip
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}
