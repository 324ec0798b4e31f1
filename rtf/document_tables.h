// The template's document tables: font character sets and colour-table parsing.
#pragma once

#include <zovrtf/zovrtf.h>

#include <string_view>

namespace zov {

/// A report's document tables, as the compile reads them from the template and a run adds to
/// them.
struct TZovDocumentTables {
    TZovDocumentTables();

    TZovFontStringList RTFFont;
    TZovColorStringList RTFColor;
    TZovStringList RTFStyle;
    TZovStringList RTFDocInfo;
    /// Whether the template has each table.
    bool IsFontTable = false;
    bool IsColorTable = false;
    bool IsStyle = false;
    bool IsDocInfo = false;
    /// The template's own colours.
    TZovColorArray DocColorTable;
    uint16_t DocColorCount = 0;
    /// The fixed palette.
    TZovColorArray ColorTable;
    uint16_t ColorCount = 16;
};

inline constexpr std::u16string_view kMsgFontTable = u"Can't read font table from input file";
inline constexpr std::u16string_view kMsgFontCharset = u"Can't define font charset in input file";
inline constexpr std::u16string_view kMsgColorTable = u"Can't read color table from input file";

/// The number after the first "fcharset" of a font entry (its last character never counted);
/// raises EBadRtfFormat "Can't define font charset in input file" when there is none.
int32_t FontEntryCharset(const String& entry);
/// The code page in which a font of an RTF character set reads "\'xx" text: the document's
/// own for the default set 1, -1 for symbol and unknown sets.
int CharsetCodePage(int32_t charset, int docCodePage);
/// The document code page that an RTF header declares ("\ansicpgN", "\mac", "\pc", "\pca");
/// 1252 when it declares none.
int TemplateCodePage(std::string_view header);
/// The entry with the number after its first "fcharset" replaced by charset, when the font
/// reads its text in the document's code page; the default set 1 and fonts of other scripts
/// keep their own, because rewriting them would change how their text reads. Raises
/// EBadRtfFormat "Can't define font charset in input file" when the number is missing.
String RewriteFontCharset(const String& entry, uint8_t charset, int docCodePage);

/// A colour table's text after "\colortbl" up to its closing brace, split into the text
/// before the first colour (the automatic colour, when the first "\" is not the first
/// character) and the colours of its "red", "green" and "blue" numbers.
struct TParsedColorTable {
    bool HasAuto = false;
    String AutoEntry;
    TZovColorArray Colors;
};
/// Parses a colour table's text; a number that is missing or outside 32 bits raises
/// EConvertError. A colour without its own "green" or "blue" gets 0 for it.
TParsedColorTable ParseColorTable(String text);
/// "\redR\greenG\blueB;" with the components in decimal.
String ColorEntry(const TZovColor& c);

} // namespace zov
