/*
 * Bridges the language table's UTF-16 lookups to Qt strings, and fills numbered placeholders in a
 * text by one left-to-right scan that copies every character it does not recognise.
 */
#include "ui/base/LangText.h"

#include "core/lang/LanguageTable.h"

QString LangText(const msg::CLanguageTable& table, const char* key)
{
    return LangText(table, QString::fromUtf8(key));
}

QString LangText(const msg::CLanguageTable& table, const QString& key)
{
    // QString already holds UTF-16, so its buffer is handed to the table as a char16_t view with
    // no conversion.
    const std::u16string& text = table.LookupText(
        std::u16string_view(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString InsertValues(const QString& pattern, const QStringList& values)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int number = 0;
        // At most two digits are read, because of j < i + 3: with 15 values, "%123" inserts the
        // twelfth value and then copies "3" as text.
        while (j < pattern.size() && j < i + 3 && pattern[j].isDigit()) {
            number = number * 10 + pattern[j].digitValue();
            ++j;
        }
        if (number >= 1 && number <= values.size()) {
            out += values[number - 1];
            i = j - 1;
        } else {
            // A number of zero or above values.size() copies only the "%", and its digits are then
            // copied as plain text by the following passes.
            out += c;
        }
    }
    return out;
}
