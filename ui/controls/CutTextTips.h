#pragma once
// Tips for the texts a list or tree cuts. A cell, tree item or header
// section too narrow for its text shows it cut whole with an ellipsis (the
// view's own elision, never inside a character); hovering it shows the whole
// text in a tip. A text that fits shows no tip.

#include <QObject>

class QAbstractItemView;
class QHeaderView;

class CCutTextTips : public QObject {
public:
    // Watches the view (and its horizontal header, when it has one); owned by the view.
    static void Install(QAbstractItemView* view);
    // The width a horizontal header section needs for the text whole, with
    // its margins and room for the sort mark.
    static int SectionWidth(const QHeaderView* header, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CCutTextTips(QAbstractItemView* view, QHeaderView* header);

    QAbstractItemView* view_;
    QHeaderView* header_;
};
