// Field text extraction: the plain text of a field's RTF and the RTF around it.
#pragma once

#include <zovrtf/string.h>

namespace zov {

/// Characters that go into a field's text as they stand; the rest goes to the outside RTF.
bool IsFieldTextChar(char16_t c);

/// The second phase of a cut: trims the text, drops spaces outside quotes except between
/// "[" and "]", drops the brackets, and trims again.
String SqueezeFieldText(std::u16string_view text);

} // namespace zov
