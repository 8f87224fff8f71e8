#pragma once
// Language texts as Qt strings, and the insertion of values into them.

#include <QString>
#include <QStringList>

namespace msg {
class CLanguageTable;
}

// The text of a key (UTF-8 key); empty when the key is missing.
QString LangText(const msg::CLanguageTable& table, const char* key);
QString LangText(const msg::CLanguageTable& table, const QString& key);

// Message-format insertion: "%1" to "%99" take the values in order, "%%" is a
// percent sign; an insertion without a value is left as it stands.
QString InsertValues(const QString& pattern, const QStringList& values);
