/*
 * Draws the logo strip at the end of the menu bar and opens the home page on a left click.
 * Painting splits the widget into a gradient band kGradientWidth wide and a solid band carrying
 * the pixmap. The gradient's end colour comes from a language text read by ParseRgbText; when that
 * text is missing or malformed, the menu bar's palette colour is used, which gives a flat band.
 */
#include "ui/frame/MenuLogo.h"

#include "ui/base/LangText.h"
#include "ui/base/WebAddress.h"
#include "ui/base/Colorref.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace {

// Added to the pixmap's width in the size hint, so a 100-pixel logo gives a 140-pixel-wide widget.
constexpr int kExtraWidth = 40;

} // namespace

CMenuLogo::CMenuLogo(const QPixmap* logo, const msg::CLanguageTable* language, QWidget* parent)
    : QWidget(parent), logo_(logo), language_(language)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CMenuLogo::sizeHint() const
{
    if (!logo_ || logo_->isNull())
        return QSize(kExtraWidth, 0);
    return QSize(logo_->width() + kExtraWidth, logo_->height());
}

std::optional<QColor> CMenuLogo::ParseRgbText(const QString& text)
{
    // Static, so it is compiled once for all calls. The lookahead refuses a fourth digit:
    // "RGB(1,2,1234)" fails instead of reading 123.
    static const QRegularExpression pattern(
        QStringLiteral("^RGB\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})(?!\\d)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        values[i] = match.captured(i + 1).toInt();
        // \d{1,3} lets through up to 999, so larger values are refused here: "RGB(300,0,0)" gives
        // nullopt.
        if (values[i] > 255)
            return std::nullopt;
    }
    return QColor(values[0], values[1], values[2]);
}

QColor CMenuLogo::MenuBarColour() const
{
    // With no parent, the widget's own palette stands in for the bar's.
    const QWidget* bar = parentWidget() ? parentWidget() : this;
    return bar->palette().color(QPalette::Window);
}

QColor CMenuLogo::GradientColour() const
{
    const QString text = language_ ? LangText(*language_, "RGB_BKG_MENU_BITMAP") : QString();
    return ParseRgbText(text).value_or(MenuBarColour());
}

bool CMenuLogo::OnHomePage()
{
    const QString address = language_ ? LangText(*language_, "STR_HOME_PAGE") : QString();
    if (address.isEmpty())
        return false;
    return OpenWebAddress(address);
}

void CMenuLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(0, 1, -2, 0);
    const int split = r.left() + kGradientWidth;
    QLinearGradient gradient(r.left(), 0, split, 0);
    gradient.setColorAt(0, MenuBarColour());
    gradient.setColorAt(1, GradientColour());
    painter.fillRect(QRect(r.left(), r.top(), kGradientWidth, r.height()), gradient);
    // The solid band runs from the split to the right edge inclusive: a 200-wide widget has
    // r.right() 197, so the band is 197 - 52 + 1 = 146 wide.
    painter.fillRect(QRect(split, r.top(), r.right() - split + 1, r.height()),
                     ColorFromColorref(kBackground));
    if (logo_ && !logo_->isNull())
        painter.drawPixmap(split, r.top() + (r.height() - logo_->height()) / 2, *logo_);
}

void CMenuLogo::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left release still inside the widget counts, so dragging off cancels the click. The
    // event is passed on either way.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        OnHomePage();
    QWidget::mouseReleaseEvent(e);
}
