// The one check of an error: the exception class exactly and the whole message, since hosts
// show both to their users.
#pragma once

#include <zovrtf/exceptions.h>
#include <zovrtf/string.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace zov::test {

/// Runs fn and expects it to raise class E itself (a subclass does not do) with the whole
/// message. A failure names the line of the call (the builtins stand in for
/// std::source_location, which clang 14 does not give with libstdc++ 12).
template <class E>
void ExpectRaises(const std::function<void()>& fn, std::u16string_view message,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const ::testing::ScopedTrace trace(file, line, "ExpectRaises");
    try {
        fn();
        ADD_FAILURE() << "nothing was raised; expected " << typeid(E).name() << ": "
                      << ToUtf8(message);
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(typeid(e).name()), std::string(typeid(E).name()))
            << "raised " << e.ClassName() << ": " << e.what();
        EXPECT_EQ(e.Message(), message);
    }
}

/// The same with the message in UTF-8.
template <class E>
void ExpectRaises(const std::function<void()>& fn, std::string_view message,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    ExpectRaises<E>(fn, FromUtf8(message), file, line);
}

} // namespace zov::test
