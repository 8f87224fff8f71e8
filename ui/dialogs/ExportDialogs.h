#pragma once
// The export command's dialogs as the client shows them: its save-file
// dialog (title, file types and the extension added to a typed name) and its
// error box. Start-up hands them to the export command.

#include "core/export/ExportTable.h"

#include <QString>

namespace msg {
class CLanguageTable;
}

// The dialogs of the export command; the texts are taken from the language
// table now, so the result does not hold on to it.
msg::ExportDialogs MakeExportDialogs(const msg::CLanguageTable& language);

// A filter of the form "Name (*.a)|*.a|Other (*.b)|*.b||" in the form the
// file dialog takes: "Name (*.a);;Other (*.b)". A name that does not show its
// pattern gets it added.
QString QtFileFilter(const std::string& pipeSeparated);
