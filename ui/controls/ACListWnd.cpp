/*
 * Draws the suggestion rows itself in a frameless tool window that never takes focus, so the field
 * keeps receiving keys while the list shows. The owner field drives it: QueryContactSuggestions
 * fills the list and places it below the field, keys and the mouse change selected_, and
 * GetSelectedText and GetSelectedNumber read the chosen row back. topRow_ is the first row shown
 * and is kept in step with the scroll bar, and userSize_ keeps a size dragged with the grip so
 * that later placements reuse it. Hiding resets the highlight and the scrolling.
 */
#include "ui/controls/ACListWnd.h"

#include "ui/controls/ACEdit.h"
#include "ui/base/Colorref.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QWindow>

namespace {

constexpr int kBorder = 1;

} // namespace

CACListWnd::CACListWnd(msg::CMessageDb* db)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), db_(db)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        topRow_ = value;
        update();
    });
    grip_ = new QSizeGrip(this);
    // The filter records whether the grip is pressed, so that resizeEvent keeps only sizes made by
    // dragging it.
    grip_->installEventFilter(this);
    // Any change of the application's activation closes the list.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { hide(); });
}

CACListWnd::~CACListWnd() = default;

void CACListWnd::Init(CACEdit* owner)
{
    owner_ = owner;
    resize(200, 180);
    PlaceChildren();
}

QString CACListWnd::DisplayText(const msg::ContactSuggestion& suggestion)
{
    return QString::fromStdString(suggestion.gsm) + QStringLiteral("  (") +
           QString::fromStdString(suggestion.fullName) + QLatin1Char(')');
}

int CACListWnd::QueryContactSuggestions(const QString& typed)
{
    // With no owner or no text nothing can be shown; -1 marks this case, while a query returns 1
    // whether or not it found rows.
    if (!owner_ || typed.isEmpty()) {
        hide();
        return -1;
    }
    const int before = Count();
    suggestions_ = db_ ? msg::QueryContactSuggestions(*db_, typed.toStdString())
                       : std::vector<msg::ContactSuggestion>();
    if (suggestions_.empty()) {
        hide();
        return 1;
    }
    // A changed row count, or a highlight beyond the new rows, removes the highlight until a key
    // or the mouse picks a row.
    if (Count() != before || selected_ >= Count())
        selected_ = -1;
    Place();
    TieToOwnerWindow();
    show();
    raise();
    UpdateScrollInfo();
    update();
    return 1;
}

void CACListWnd::TieToOwnerWindow()
{
    // The list is a window of its own. Tied to the field's window it takes
    // clicks and drags while that window is modal, as the composer is.
    QWidget* window = owner_->window();
    if (!window->windowHandle())
        return;
    // winId() makes the native window exist, so windowHandle() below is not null.
    winId();
    if (windowHandle()->transientParent() != window->windowHandle())
        windowHandle()->setTransientParent(window->windowHandle());
}

QSize CACListWnd::MinimumListSize() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = owner_ ? owner_->width() : 4 * bar;
    // Room for the scroll bar's two arrows, its least thumb and the frame;
    // a short list needs no more than its rows.
    int height = 2 * bar + style()->pixelMetric(QStyle::PM_ScrollBarSliderMin) +
                 style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int allRows = Count() * kRowHeight + 2 * kBorder;
    if (Count() > 0 && Count() <= VisibleRows() && allRows < height)
        height = allRows;
    return {width, height};
}

void CACListWnd::Place()
{
    const QPoint below = owner_->mapToGlobal(QPoint(0, owner_->height()));
    // A size dragged earlier wins over the computed one; otherwise the width follows the field and
    // the height fits at most kMaxShownRows rows plus the border.
    QSize size = userSize_;
    if (!size.isValid()) {
        const int rows = std::min(Count(), kMaxShownRows);
        size = QSize(owner_->width(), rows * kRowHeight + 2 * kBorder);
    }
    // The grip can never make the list narrower than the field or too low
    // for its scroll bar; a size kept from an earlier drag obeys that too.
    const QSize least = MinimumListSize();
    setMinimumSize(least);
    if (userSize_.isValid())
        userSize_ = userSize_.expandedTo(least);
    setGeometry(QRect(below, size.expandedTo(least)));
}

int CACListWnd::VisibleRows() const
{
    // At least one row, so paging and the scroll range never work with zero, even for a list lower
    // than one row.
    return std::max(1, (height() - 2 * kBorder) / kRowHeight);
}

int CACListWnd::RowsWidth() const
{
    return width() - 2 * kBorder - (scrollBar_->isVisible() ? scrollBar_->width() : 0);
}

void CACListWnd::UpdateScrollInfo()
{
    const int visible = VisibleRows();
    // last is the highest first row that still fills the view: 12 rows with 5 visible give 7, and
    // topRow_ is pulled back to it after the list grows or gets fewer rows.
    const int last = std::max(0, Count() - visible);
    if (topRow_ > last)
        topRow_ = last;
    scrollBar_->setRange(0, last);
    scrollBar_->setPageStep(visible);
    scrollBar_->setValue(topRow_);
    scrollBar_->setVisible(Count() > visible);
}

void CACListWnd::PlaceChildren()
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize gripSize = grip_->sizeHint();
    grip_->setGeometry(width() - kBorder - gripSize.width(), height() - kBorder - gripSize.height(),
                       gripSize.width(), gripSize.height());
    // The scroll bar ends above the grip, so the two never overlap in the bottom right corner.
    scrollBar_->setGeometry(width() - kBorder - bar, kBorder, bar,
                            std::max(0, height() - 2 * kBorder - gripSize.height()));
}

void CACListWnd::EnsureVisible(int row)
{
    if (row < 0)
        return;
    const int visible = VisibleRows();
    // Scrolls as little as it can: up so the row is the top one, or down so it is the bottom one.
    if (row < topRow_)
        topRow_ = row;
    else if (row >= topRow_ + visible)
        topRow_ = row - visible + 1;
    scrollBar_->setValue(topRow_);
    update();
}

QString CACListWnd::MoveSelection(int key)
{
    const int n = Count();
    const int visible = VisibleRows();
    int s = selected_;
    switch (key) {
    case Qt::Key_PageUp: s = std::max(0, s - visible); break;
    case Qt::Key_Home: s = 0; break;
    case Qt::Key_PageDown: s = std::min(n - 1, s + visible); break;
    case Qt::Key_End: s = n - 1; break;
    case Qt::Key_Up: --s; break;
    case Qt::Key_Down: ++s; break;
    default: break;
    }
    // Moves wrap around: Up from row 0, or from no highlight (-1, giving -2), lands on the last
    // row, and Down past the last row lands on row 0.
    if (s < 0)
        s = n - 1;
    if (s >= n)
        s = 0;
    selected_ = s;
    EnsureVisible(s);
    return GetSelectedText();
}

QString CACListWnd::GetSelectedText() const
{
    if (suggestions_.empty())
        return QString();
    // With no highlight the first row is used, so any non-empty list yields a row.
    const int row = selected_ >= 0 && selected_ < Count() ? selected_ : 0;
    return DisplayText(suggestions_[static_cast<std::size_t>(row)]);
}

QString CACListWnd::GetSelectedNumber() const
{
    if (suggestions_.empty())
        return QString();
    const int row = selected_ >= 0 && selected_ < Count() ? selected_ : 0;
    return QString::fromStdString(suggestions_[static_cast<std::size_t>(row)].gsm);
}

int CACListWnd::RowAt(const QPoint& point) const
{
    // Points on the border or over the scroll bar hit no row.
    if (point.x() < kBorder || point.x() >= kBorder + RowsWidth() || point.y() < kBorder)
        return -1;
    const int row = topRow_ + (point.y() - kBorder) / kRowHeight;
    // topRow_ plus the row offset within the view; a point below the last row gives -1.
    return row < Count() ? row : -1;
}

void CACListWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const int width = RowsWidth();
    const QFontMetrics metrics(font());
    for (int i = topRow_; i < Count(); ++i) {
        const QRect row(kBorder, kBorder + (i - topRow_) * kRowHeight, width, kRowHeight);
        if (row.top() >= height())
            break;
        QColor text = palette().color(QPalette::Text);
        if (i == selected_) {
            painter.fillRect(row, palette().color(QPalette::Highlight));
            text = palette().color(QPalette::HighlightedText);
        } else if (i % 2 == 0) {
            // Even rows get a tinted background; odd rows keep the base colour filled above.
            painter.fillRect(row, EvenRowColour());
        }
        painter.setPen(text);
        const QRect textRect = row.adjusted(2, 0, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(DisplayText(suggestions_[static_cast<std::size_t>(i)]),
                                            Qt::ElideRight, textRect.width()));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // Drawn after the rows so the frame stays on top, and one pixel smaller so its right and
    // bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CACListWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only a resize made while the grip is held is kept, so sizes set by Place are not taken for
    // the user's.
    if (gripHeld_)
        userSize_ = size();
    PlaceChildren();
    UpdateScrollInfo();
}

void CACListWnd::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A moved or resized dialog leaves the list behind: it closes instead.
    QWidget* window = owner_ ? owner_->window() : nullptr;
    // The filter follows the owner's current window, so only that window's moves and resizes close
    // the list.
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (watchedWindow_)
            watchedWindow_->installEventFilter(this);
    }
}

void CACListWnd::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Each showing starts unscrolled and without a highlight.
    selected_ = -1;
    topRow_ = 0;
    scrollBar_->setValue(0);
}

bool CACListWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grip_) {
        if (e->type() == QEvent::MouseButtonPress)
            gripHeld_ = true;
        else if (e->type() == QEvent::MouseButtonRelease)
            gripHeld_ = false;
    } else if (watched == watchedWindow_ && isVisible() &&
               (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
        hide();
    }
    // Events are only observed here and passed on, never consumed.
    return QWidget::eventFilter(watched, e);
}

void CACListWnd::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    const int row = RowAt(e->position().toPoint());
    // Hovering moves only the highlight; the field's text changes only on a click or a key.
    if (row >= 0 && row != selected_) {
        selected_ = row;
        update();
    }
}

void CACListWnd::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::RightButton) {
        hide();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const int row = RowAt(e->position().toPoint());
    if (row < 0) {
        // A press outside the list closes it; a press inside that hits no row, as on the border,
        // does nothing.
        if (!rect().contains(e->position().toPoint()))
            hide();
        return;
    }
    selected_ = row;
    EnsureVisible(row);
    // The owner reads the selection before hide() clears selected_, so these two calls must stay
    // in this order.
    if (owner_)
        owner_->OnListSelect();
    hide();
}

void CACListWnd::wheelEvent(QWheelEvent* e)
{
    // One wheel notch of 120 units scrolls one row; turning the wheel up gives a positive delta
    // and moves towards the first row.
    const int steps = e->angleDelta().y() / 120;
    scrollBar_->setValue(scrollBar_->value() - steps);
    e->accept();
}
