#pragma once
// The paste of an edit field's context menu or key handling: the clipboard's
// text goes in at the cursor, exactly as the field's own paste key does it.
// Works for line edits and multi-line text fields alike.

class QWidget;

// Pastes into the field (a widget without a paste slot is left alone).
void PasteInto(QWidget* edit);
// True while the clipboard holds plain text (an image alone gives false).
bool ClipboardHasPlainText();
