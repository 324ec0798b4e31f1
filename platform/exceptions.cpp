#include <zovrtf/exceptions.h>

namespace zov {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

Exception::Exception(std::string_view message) : FMessage(FromUtf8(message)), FUtf8(message) {}

} // namespace zov
