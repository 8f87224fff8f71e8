/*
 * A spin box that keeps its text raw and works out the number from it on demand: validate allows
 * only digits up to maxDigits, Value reads and clamps, and stepBy and stepEnabled work from that
 * clamped value.
 */
#include "ui/controls/SpinEdit.h"

#include <QLineEdit>

#include <algorithm>

CSpinEdit::CSpinEdit(int maximum, int maxDigits, QWidget* parent)
    : QAbstractSpinBox(parent), maximum_(maximum), maxDigits_(maxDigits)
{
    lineEdit()->setMaxLength(maxDigits);
    setAlignment(Qt::AlignRight);
    setAccelerated(true);
}

void CSpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void CSpinEdit::clear()
{
    lineEdit()->clear();
}

QValidator::State CSpinEdit::validate(QString& input, int&) const
{
    if (input.size() > maxDigits_)
        return QValidator::Invalid;
    // An empty text passes, since all_of over nothing is true; Value then reads it as 0.
    const bool digits = std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? QValidator::Acceptable : QValidator::Invalid;
}

int CSpinEdit::Value() const
{
    // At most maxDigits_ digits: a long long holds any of them.
    const long long value = lineEdit()->text().toLongLong();
    return static_cast<int>(std::clamp<long long>(value, 0, maximum_));
}

void CSpinEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(Value()) + steps;
    // With maximum 100 and text "250", Value gives 100, so one step up writes "100" and one step
    // down writes "99".
    setText(QString::number(std::clamp<long long>(next, 0, maximum_)));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const
{
    if (isReadOnly() || !isEnabled())
        return StepNone;
    StepEnabled enabled = StepNone;
    const int value = Value();
    // Up stays enabled while the text is above the maximum, so an arrow can pull it back into
    // range.
    if (value < maximum_ || lineEdit()->text().toLongLong() > maximum_)
        enabled |= StepUpEnabled;
    if (value > 0)
        enabled |= StepDownEnabled;
    return enabled;
}
