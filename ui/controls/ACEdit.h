#pragma once
// The composer's recipient field with contact suggestions. Typing queries the
// drop-down; the arrow and paging keys move its highlight and copy the row
// into the field without a new query; Return and Esc only close a shown
// list. A suggestion taken into the field keeps its number, so the name in
// its text never becomes part of the number. The field owns its drop-down
// (CACListWnd), which is a part of it.

#include <QLineEdit>

class CACListWnd;

namespace msg {
class CMessageDb;
}

class CACEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CACEdit(QWidget* parent = nullptr);
    ~CACEdit() override;

    // Creates the drop-down over the store.
    void Init(msg::CMessageDb* db);
    CACListWnd* List() const { return list_; }
    bool IsListVisible() const;
    void HideList();

    // The number of the suggestion whose text the field holds; empty when the
    // field holds anything else.
    QString TakenNumber() const;

    // The list's row click: take the highlighted suggestion.
    void OnListSelect();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool HandleKey(int key);
    void OnChange(const QString& text);
    void Take(const QString& text);

    CACListWnd* list_ = nullptr;
    bool updating_ = false;
    QString takenText_;
    QString takenNumber_;
};
