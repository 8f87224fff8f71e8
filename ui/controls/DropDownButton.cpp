#include "ui/controls/DropDownButton.h"

#include <QStyle>
#include <QStyleOptionButton>

CDropDownButton::CDropDownButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QSize CDropDownButton::sizeHint() const
{
    // The style draws the arrow inside the button: room for it beside the text.
    QStyleOptionButton option;
    initStyleOption(&option);
    QSize size = QPushButton::sizeHint();
    size.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return size;
}

void CDropDownButton::initStyleOption(QStyleOptionButton* option) const
{
    QPushButton::initStyleOption(option);
    // The menu is built on each click, so the button has none of its own;
    // the style still draws the arrow of a button with a menu.
    option->features |= QStyleOptionButton::HasMenu;
}
