// What the value renderer sees of the run that writes values: the report's public side, the
// output, the command stream's texts and the document tables that pictures and inserted
// documents add to. The engine gives it; the rest of the run state stays the engine's.
#pragma once

#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/string.h>

#include "language/expression_parser.h"
#include "rtf/picture_writer.h"

#include <cstdint>
#include <string_view>

namespace zov {

class TZovBaseRTFReport;
class TZovFontStringList;
class TZovColorStringList;
class TZovStringList;
struct TZovFragmentLists;

/// A run as the value renderer sees it.
class TZovRenderContext {
public:
    /// The report: its settings, options and variables.
    virtual TZovBaseRTFReport& Report() = 0;
    /// Where the run writes now; null when it writes nowhere.
    virtual Stream* Out() = 0;
    /// Writes text through the output writer, in the run's code page.
    virtual void Write(std::u16string_view s) = 0;
    /// Writes bytes as they are.
    virtual void WriteBytes(std::string_view bytes) = 0;
    /// Writes ASCII bytes as Write writes their characters.
    virtual void WriteAscii(std::string_view ascii) = 0;
    /// Room in the output for n ASCII bytes at most, or null; Wrote keeps them up to end.
    virtual char* AsciiRoom(std::size_t n) = 0;
    virtual void Wrote(const char* end) = 0;
    /// Keeps a text in the command stream and gives its number; StoredString reads it back.
    virtual int32_t StoreString(std::u16string_view s) = 0;
    virtual std::u16string_view StoredString(int32_t n) const = 0;
    /// The number and date settings of the run.
    virtual const TFormatSettings& FormatSettings() const = 0;
    /// The template's quotes: a whole quoted text, and the tests of an opening quote and a
    /// closing one for the readers.
    virtual bool IsQuoted(const String& s) const = 0;
    virtual TZovQuoteTests QuoteTests() const = 0;
    /// The host's handler of picture formats.
    virtual const TZovOnImageFormat& OnImageFormat() const = 0;
    /// The report's tables that pictures and inserted documents add to.
    virtual TZovFontStringList& Fonts() = 0;
    virtual TZovColorStringList& Colors() = 0;
    virtual TZovStringList& Styles() = 0;
    virtual TZovFragmentLists& FragmentLists() = 0;

protected:
    ~TZovRenderContext() = default;
};

} // namespace zov
