/*
 * Wraps a line edit around a suggestion window it owns: typing starts a query, while text written
 * by Take sets updating_ so that it does not. Take also stores the chosen row's number beside its
 * text, and TakenNumber hands that number out only while the field holds exactly that text.
 */
#include "ui/controls/ACEdit.h"

#include "ui/controls/ACListWnd.h"

#include <QKeyEvent>

CACEdit::CACEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &CACEdit::OnChange);
}

CACEdit::~CACEdit()
{
    delete list_;
}

void CACEdit::Init(msg::CMessageDb* db)
{
    // Init may be called again; the earlier list is deleted before a new one is made.
    delete list_;
    list_ = new CACListWnd(db);
    list_->Init(this);
}

bool CACEdit::IsListVisible() const
{
    return list_ && list_->isVisible();
}

void CACEdit::HideList()
{
    if (list_)
        list_->hide();
}

QString CACEdit::TakenNumber() const
{
    // Any edit after taking, even of one character, makes the texts differ and drops the number.
    return !takenText_.isEmpty() && text() == takenText_ ? takenNumber_ : QString();
}

void CACEdit::OnChange(const QString& text)
{
    if (!updating_ && list_)
        list_->QueryContactSuggestions(text);
}

void CACEdit::Take(const QString& text)
{
    updating_ = true;
    takenText_ = text;
    // Read before setText, which would otherwise run OnChange and replace the list's rows if
    // updating_ were not set.
    takenNumber_ = list_->GetSelectedNumber();
    setText(text);
    end(false);
    setModified(true);
    updating_ = false;
}

void CACEdit::OnListSelect()
{
    if (IsListVisible())
        Take(list_->GetSelectedText());
}

bool CACEdit::HandleKey(int key)
{
    // With the list hidden, every key goes on to the line edit as usual.
    if (!IsListVisible())
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        HideList();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        Take(list_->MoveSelection(key));
        return true;
    default:
        return false;
    }
}

void CACEdit::keyPressEvent(QKeyEvent* e)
{
    if (HandleKey(e->key())) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CACEdit::focusOutEvent(QFocusEvent* e)
{
    HideList();
    QLineEdit::focusOutEvent(e);
}
