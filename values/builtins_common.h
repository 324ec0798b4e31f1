// Helpers shared by the parts of the built-in function library.
#pragma once

#include <zovrtf/exceptions.h>
#include <zovrtf/string.h>

#include <cmath>
#include <string_view>

namespace zov {

/// The base exception class with a message completed by the expression text.
[[noreturn]] inline void RaiseBuiltin(std::u16string_view message, const String& ExprText) {
    throw Exception(String(message) + ExprText);
}

/// EIllegalFunctionUse "Illegal function use: " + expression + tail.
[[noreturn]] inline void RaiseIllegalUse(const String& ExprText, std::u16string_view tail) {
    throw EIllegalFunctionUse(u"Illegal function use: " + ExprText + String(tail));
}

/// The fixed messages of the platform's floating-point errors.
inline constexpr std::u16string_view ZeroDivideMsg = u"Floating point division by zero";
inline constexpr std::u16string_view InvalidOpMsg = u"Invalid floating point operation";
inline constexpr std::u16string_view OverflowMsg = u"Floating point overflow";

/// A computed number, or the floating-point error that produced a NaN or an infinity.
inline long double CheckFloat(long double v) {
    if (std::isnan(v)) throw EInvalidOp(String(InvalidOpMsg));
    if (std::isinf(v)) throw EOverflow(String(OverflowMsg));
    return v;
}

} // namespace zov
