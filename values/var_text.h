// Value texts shared by the variable setters and the report's CreateVar.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <string_view>

namespace zov {

/// The stored text of a number: general form, 15 significant digits, "." as separator.
String VarFloatText(long double value);
/// The stored text of a kept number: its decimal digits when integer, else VarFloatText.
String KeptNumberText(long double value, bool integer);
/// The stored text of a boolean: trueValue or falseValue, or "True"/"False" when the two
/// texts are equal (a boolean must read back as itself).
String VarBooleanText(bool value, const String& trueValue, const String& falseValue);
/// Whether a variable's text reads as true: the report's true text, or "true" in any case.
bool TextReadsTrue(std::u16string_view text, const String& trueValue);
/// What a variable set to the boolean reads back as, without making its text.
bool VarBooleanReadBack(bool value, const String& trueValue, const String& falseValue);
/// EListError "List index out of bounds (index)".
[[noreturn]] void RaiseListIndexError(int32_t index);

} // namespace zov
