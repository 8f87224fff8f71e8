/*
 * A horizontal header that paints each section itself. Captions are left-aligned, in red when they
 * equal the language table's "<SELECT>" text and in black otherwise, with an optional
 * bar-and-triangle mark at the section's right end. Menus attached to it forward the chosen
 * action's integer data to the receiver the owner sets. ShowMenu opens a menu just under a
 * section.
 */
#include "ui/controls/HeaderCtrlEx.h"

#include "ui/base/LangText.h"
#include "ui/base/PopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

CHeaderCtrlEx::CHeaderCtrlEx(const msg::CLanguageTable& language, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), language_(language)
{
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CHeaderCtrlEx::SetDropDownMark(bool on)
{
    mark_ = on;
    viewport()->update();
}

void CHeaderCtrlEx::SetCommandReceiver(std::function<void(int command)> receiver)
{
    receiver_ = std::move(receiver);
}

void CHeaderCtrlEx::AttachMenu(QMenu* menu)
{
    // The property marks a menu as already connected, so attaching it again does not forward each
    // choice twice.
    if (menu->property("headerAttached").toBool())
        return;
    menu->setProperty("headerAttached", true);
    ConnectChoice(menu, this, [this](QAction* action) { ForwardCommand(action); });
}

void CHeaderCtrlEx::ShowMenu(QMenu* menu, int section)
{
    // The point is the section's left edge at the header's bottom, in viewport coordinates.
    const QPoint below(sectionViewportPosition(section), height());
    ShowPopupMenu(menu, viewport()->mapToGlobal(below));
}

void CHeaderCtrlEx::ForwardCommand(QAction* action)
{
    // Actions without data are ignored, and so is every choice while no receiver is set.
    if (receiver_ && action && action->data().isValid())
        receiver_(action->data().toInt());
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QString unmapped = LangText(language_, "<SELECT>");
    // An empty translated text never colours a caption red, so empty captions are not matched.
    const bool red = !unmapped.isEmpty() && option.text == unmapped;
    option.palette.setColor(QPalette::ButtonText, red ? QColor(Qt::red) : QColor(Qt::black));
    // Saving and restoring keeps the style's painter changes from reaching the mark.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    PaintMark(*painter, rect);
}

void CHeaderCtrlEx::PaintMark(QPainter& painter, const QRect& rect) const
{
    if (!mark_ || rect.width() < kMarkMinWidth)
        return;
    // A bar over a small downward triangle, right-aligned in the section.
    const int r = rect.x() + rect.width();
    const int m = rect.y() + rect.height() / 2;
    const struct {
        int from, to, y;   // pixels r - from .. r - to on row m + y
    } rows[] = {{13, 7, -3}, {13, 7, -1}, {12, 8, 0}, {11, 9, 1}, {10, 10, 2}};
    painter.save();
    // Antialiasing is off so each one-pixel line covers whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    for (const auto& row : rows)
        painter.drawLine(r - row.from, m + row.y, r - row.to, m + row.y);
    painter.restore();
}
