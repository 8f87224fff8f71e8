#pragma once
// A table header that paints the caption of an unmapped column ("<SELECT>"
// in the language table, exactly) in red and a small drop-down mark at the
// right edge of every section wide enough for it. Menus shown from it hand
// their commands to its receiver, the window that owns the table.

#include <QHeaderView>

#include <functional>

class QAction;
class QMenu;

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

    // Who handles the commands of the header's menus: it gets the chosen
    // entry's command id (the action's data).
    void SetCommandReceiver(std::function<void(int command)> receiver);
    // Makes the menu one of the header's: its chosen entries are forwarded.
    void AttachMenu(QMenu* menu);
    // Shows a menu under the section's lower-left corner.
    void ShowMenu(QMenu* menu, int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void PaintMark(QPainter& painter, const QRect& rect) const;
    void ForwardCommand(QAction* action);

    const msg::CLanguageTable& language_;
    bool mark_ = true;
    std::function<void(int)> receiver_;
};
