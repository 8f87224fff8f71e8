/*
 * Maps the import's code page numbers to Qt encoding names and wraps a QStringDecoder that turns
 * one field's bytes into text at a time; a number with no name in the table, such as 3, falls back
 * to the system's own codec.
 */
#include "ui/dialogs/CodePageDecoder.h"

namespace {

const char* EncodingName(int codePage)
{
    switch (codePage) {
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

QStringDecoder MakeDecoder(int codePage)
{
    const char* name = EncodingName(codePage);
    // Stateless: a field cut inside a character gives a replacement character
    // instead of leaving its half for the next field.
    constexpr auto flags = QStringConverter::Flag::Stateless;
    return name ? QStringDecoder(name, flags) : QStringDecoder(QStringConverter::System, flags);
}

} // namespace

CCodePageDecoder::CCodePageDecoder(int codePage) : codePage_(codePage), decoder_(MakeDecoder(codePage)) {}

void CCodePageDecoder::SetCodePage(int codePage)
{
    codePage_ = codePage;
    decoder_ = MakeDecoder(codePage);
}

QString CCodePageDecoder::Decode(std::string_view bytes)
{
    // Clears whatever the decoder kept from the previous field, its error flag included, so every
    // field is decoded from a fresh start.
    decoder_.resetState();
    return decoder_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
