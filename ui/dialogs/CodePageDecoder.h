#pragma once
// Bytes of an imported file in the code page the user chose, as text. Each
// call decodes one field on its own: no state of a field runs on into the next.

#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

class CCodePageDecoder {
public:
    // The code pages the import offers: 3 (the user's locale), 28591..28594,
    // 28597, 28598, 1251, 1252 and 65001 (UTF-8).
    explicit CCodePageDecoder(int codePage = 3);

    int CodePage() const { return codePage_; }
    void SetCodePage(int codePage);
    bool IsValid() const { return decoder_.isValid(); }

    QString Decode(std::string_view bytes);
    std::string ToUtf8(std::string_view bytes) { return Decode(bytes).toStdString(); }

private:
    int codePage_;
    QStringDecoder decoder_;
};
