/*
 * Sets up the coloured transparent label and the helper that repaints a parent under a transparent
 * child. SetType stores the type and writes TypeColour's value into the palette's WindowText, so
 * the label repaints in that colour.
 */
#include "ui/controls/InfoStatic.h"

#include "ui/base/Colorref.h"

#include <QLineEdit>

CInfoStatic::CInfoStatic(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    SetType(0);
}

uint32_t CInfoStatic::TypeColour(int type)
{
    switch (type) {
    case 1: return 0xFF0000;
    case 2: return 0x0000FF;
    case 3: return 0xFFFFFF;
    default: return 0x000000;
    }
}

void CInfoStatic::SetType(int type)
{
    type_ = type;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorFromColorref(TypeColour(type)));
    setPalette(p);
}

void InvalidateUnderWindow(QWidget* window)
{
    // Without a parent there is nothing under the window to repaint.
    if (!window || !window->parentWidget())
        return;
    // The shown text is read by widget class: a label's text, a line edit's text, or else the
    // window title.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(window))
        text = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(window))
        text = edit->text();
    else
        text = window->windowTitle();
    if (!text.isEmpty())
        window->parentWidget()->update(window->geometry());
}
