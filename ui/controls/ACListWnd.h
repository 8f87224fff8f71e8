#pragma once
// The drop-down of the recipient field: up to ten contacts whose number or
// full name contains the typed text, one 18-pixel row each ("number  (name)"),
// under the field. It never takes the keyboard: the field keeps typing and
// steers it. It hides when the field loses the focus, the text empties or
// finds nothing, a row is taken, on a right click, when the application's
// activation changes and when the field's window moves or changes size.
// It is a part of the field: CACEdit creates and owns it, and the two files
// include each other as one piece.

#include "core/compose/ComposeQueries.h"

#include <QString>
#include <QWidget>

#include <vector>

class CACEdit;
class QScrollBar;
class QSizeGrip;

namespace msg {
class CMessageDb;
}

class CACListWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    // The list grows to at most this many rows before it scrolls.
    static constexpr int kMaxShownRows = 15;

    explicit CACListWnd(msg::CMessageDb* db);
    ~CACListWnd() override;

    void Init(CACEdit* owner);
    // -1 when nothing was queried (no owner, empty text), else 1.
    int QueryContactSuggestions(const QString& typed);
    // Moves the highlight by a key and gives the highlighted row's text.
    QString MoveSelection(int key);
    // Display text of the highlighted row (of the first when none is); empty
    // when there are no suggestions.
    QString GetSelectedText() const;
    // Number of the same row.
    QString GetSelectedNumber() const;

    int Count() const { return static_cast<int>(suggestions_.size()); }
    int Selected() const { return selected_; }
    int TopRow() const { return topRow_; }
    int VisibleRows() const;
    QSize UserSize() const { return userSize_; }
    // The least size the grip may give the list: the field's width, and the
    // scroll bar's least height or, for a few suggestions, their rows.
    QSize MinimumListSize() const;
    static QString DisplayText(const msg::ContactSuggestion& suggestion);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int RowAt(const QPoint& point) const;
    int RowsWidth() const;
    void EnsureVisible(int row);
    void UpdateScrollInfo();
    void PlaceChildren();
    void Place();
    void TieToOwnerWindow();

    msg::CMessageDb* db_;
    CACEdit* owner_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
    std::vector<msg::ContactSuggestion> suggestions_;
    QScrollBar* scrollBar_;
    QSizeGrip* grip_;
    QSize userSize_;
    bool gripHeld_ = false;
    int topRow_ = 0;
    int selected_ = -1;
};
