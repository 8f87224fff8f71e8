/*
 * Holds an edit field to a stored rectangle by snapping it back after every move, resize or show.
 */
#include "ui/controls/LEdit.h"

#include <QEvent>

CLEdit::CLEdit(QWidget* parent) : QLineEdit(parent) {}

void CLEdit::SetRect(const QRect& rect)
{
    rect_ = rect;
    HoldPlace();
}

bool CLEdit::event(QEvent* e)
{
    // The base class handles the event first, so the snap-back overrides whatever geometry it just
    // applied.
    const bool handled = QLineEdit::event(e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
        HoldPlace();
    return handled;
}

void CLEdit::HoldPlace()
{
    // The inequality check ends the recursion: setGeometry's own Move and Resize events find the
    // geometry already equal.
    if (!rect_.isEmpty() && geometry() != rect_)
        setGeometry(rect_);
}
