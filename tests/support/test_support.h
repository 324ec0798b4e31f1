// Helpers shared by the tests.
#pragma once

#include <string>
#include <string_view>

namespace zov::test {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

} // namespace zov::test
