/*
 * Keeps each message in UTF-16 and UTF-8, converted once at construction; SetPlace attaches a
 * position and field text to an existing exception.
 */
#include <zovrtf/exceptions.h>

namespace zov {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

Exception::Exception(std::string_view message) : FMessage(FromUtf8(message)), FUtf8(message) {}

void Exception::SetPlace(int32_t position, int32_t line, int32_t column, String fieldText) {
    FPosition = position;
    FLine = line;
    FColumn = column;
    FFieldText = std::move(fieldText);
}

} // namespace zov
