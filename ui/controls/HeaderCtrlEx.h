#pragma once
// A table header that paints the caption of an unmapped column ("<SELECT>"
// in the language table, exactly) in red and a small drop-down mark at the
// right edge of every section wide enough for it.

#include <QHeaderView>

namespace msg {
class CLanguageTable;
}

class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    // Sections narrower than this have no mark.
    static constexpr int kMarkMinWidth = 14;

    CHeaderCtrlEx(const msg::CLanguageTable& language, QWidget* parent = nullptr);

    void SetDropDownMark(bool on);
    bool DropDownMark() const { return mark_; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void PaintMark(QPainter& painter, const QRect& rect) const;

    const msg::CLanguageTable& language_;
    bool mark_ = true;
};
