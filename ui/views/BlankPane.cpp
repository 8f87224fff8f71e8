/*
 * A framed, centred label stands in as a folder pane: switching records the folder kind and shows
 * its caption.
 */
#include "ui/views/BlankPane.h"

CBlankPane::CBlankPane(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Plain text, so a caption is never read as markup.
    setTextFormat(Qt::PlainText);
}

void CBlankPane::SwitchFolder(int folderKind, const QString& caption)
{
    // CurrentFolder returns this; it stays -1 until the first switch.
    folder_ = folderKind;
    setText(caption);
}
