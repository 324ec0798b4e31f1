// Field text extraction: the plain text of a field's RTF and the RTF around it.
#pragma once

#include <zovrtf/string.h>

namespace zov {

/// Characters that go into a field's text as they stand; the rest goes to the outside RTF.
/// Inline: the cut tests every character of every field.
inline bool IsFieldTextChar(char16_t c) {
    if (c >= 0x20 && c <= 0x5B) return true;
    if (c == 0x5D || (c >= 0x5F && c <= 0x7A) || c == 0x7C) return true;
    if (c >= 0x7E && c <= 0x44F) return true;
    // Typographic double quotes delimit string constants like their control-word forms do.
    return c == u'\u201C' || c == u'\u201D';
}

/// The second phase of a cut: trims the text, drops spaces outside quotes except between
/// "[" and "]", drops the brackets, and trims again.
String SqueezeFieldText(std::u16string_view text);
/// The same into out, keeping its room; text must not be a view of out.
void SqueezeFieldTextInto(std::u16string_view text, String& out);

} // namespace zov
