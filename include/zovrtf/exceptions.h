// Exception classes of the report library.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <exception>
#include <string>

namespace zov {

/// Base of every exception the library raises; carries the message as UTF-16 and UTF-8.
class Exception : public std::exception {
public:
    /// A message given as UTF-16.
    explicit Exception(String message);
    /// A message given as UTF-8.
    explicit Exception(std::string_view message);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override = default;

    /// The message as UTF-16, exactly as raised.
    const String& Message() const noexcept { return FMessage; }
    /// The message as UTF-8.
    const char* what() const noexcept override { return FUtf8.c_str(); }
    /// The class name, as a host prints it ("EIOError").
    virtual const char* ClassName() const noexcept { return "Exception"; }
    /// Template position (1-based byte) of the opening marker of the field that caused the
    /// error; -1 when the error has no field.
    int32_t Position() const noexcept { return FPosition; }
    /// Records the template position of the failing field.
    void SetPosition(int32_t position) noexcept { FPosition = position; }
    /// Line (1-based) of the failing field's opening marker in the template file; 0 when none.
    int32_t Line() const noexcept { return FLine; }
    /// Column (1-based, in bytes) of the failing field's opening marker; 0 when none.
    int32_t Column() const noexcept { return FColumn; }
    /// The text of the failing field as the template holds it; empty when none.
    const String& FieldText() const noexcept { return FFieldText; }
    /// Records where the failing field stands: its byte position, line, column and text.
    void SetPlace(int32_t position, int32_t line, int32_t column, String fieldText);

private:
    String FMessage;
    std::string FUtf8;
    int32_t FPosition = -1;
    int32_t FLine = 0;
    int32_t FColumn = 0;
    String FFieldText;
};

#define ZOV_DECLARE_EXCEPTION(Name, Base)                                                          \
    /** Exception class Name. */                                                                   \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    }

ZOV_DECLARE_EXCEPTION(EBadRtfFormat, Exception);
ZOV_DECLARE_EXCEPTION(EIOError, Exception);
ZOV_DECLARE_EXCEPTION(EIllegalScanUse, Exception);
ZOV_DECLARE_EXCEPTION(EIllegalIFUse, Exception);
ZOV_DECLARE_EXCEPTION(EIllegalFunctionUse, Exception);
/// Fields that would be written as text, when warnings count as errors.
ZOV_DECLARE_EXCEPTION(ETemplateWarning, Exception);

ZOV_DECLARE_EXCEPTION(EConvertError, Exception);
ZOV_DECLARE_EXCEPTION(EInvalidCast, Exception);
ZOV_DECLARE_EXCEPTION(EMathError, Exception);
ZOV_DECLARE_EXCEPTION(EZeroDivide, EMathError);
ZOV_DECLARE_EXCEPTION(EInvalidOp, EMathError);
ZOV_DECLARE_EXCEPTION(EOverflow, EMathError);
ZOV_DECLARE_EXCEPTION(EListError, Exception);
ZOV_DECLARE_EXCEPTION(EInOutError, Exception);
ZOV_DECLARE_EXCEPTION(EFOpenError, Exception);
ZOV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

} // namespace zov
