// The date and time functions.
#include "values/builtins.h"

#include "language/language_tables.h"
#include "platform/date_time.h"
#include "platform/numbers.h"
#include "values/builtins_common.h"

#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

namespace zov {
namespace {

/// The template name of a date function, for its messages.
std::u16string_view DateFunctionName(int32_t id) {
    switch (id) {
    case zovfnDATETOSTR:
        return u"DATETOSTR";
    case zovfnDATETIMETOSTR:
        return u"DATETIMETOSTR";
    case zovfnTIMETOSTR:
        return u"TIMETOSTR";
    case zovfnSTRTODATE:
        return u"STRTODATE";
    case zovfnSTRTODATETIME:
        return u"STRTODATETIME";
    case zovfnSTRTOTIME:
        return u"STRTOTIME";
    case zovfnYEAR:
        return u"YEAR";
    case zovfnMONTH:
        return u"MONTH";
    case zovfnDAY:
        return u"DAY";
    case zovfnSYEAR:
        return u"SYEAR";
    case zovfnSMONTH:
        return u"SMONTH";
    case zovfnSDAY:
        return u"SDAY";
    case zovfnDTOS:
        return u"DTOS";
    default:
        // Ids without a case end up as STOD, so a new date function needs its own case here or its
        // messages will name the wrong function. NOW, DATE and TIME are absent because DoDate
        // returns for them before it asks for a name.
        return u"STOD";
    }
}

// Splits the functions that take an operand in two: the ids listed here want a string, and DoDate
// demands a date/time from the rest.
bool TakesString(int32_t id) {
    return id == zovfnSTRTODATE || id == zovfnSTRTODATETIME || id == zovfnSTRTOTIME ||
           id == zovfnSTOD;
}

/// A year, month or day written with the digits of pattern ("0000" or "00").
String Padded(int value, std::u16string_view pattern) {
    // The pattern sets a minimum width: month 3 with "00" gives "03", year 987 with "0000" gives
    // "0987".
    return FormatFloat(pattern, value, DefaultFormatSettings());
}

/// A piece of a YYYYMMDD text read as a decimal integer; the integer reader's hexadecimal
/// forms are refused.
int64_t DecimalPiece(const String& piece) {
    // For STOD of "2024$105" the month piece is "$1", which stops here. Other characters that are
    // not digits are left for StrToInt64 to judge.
    if (piece.find_first_of(u"$xX") != String::npos)
        throw EConvertError(u"'" + piece + u"' is not a valid integer value");
    return StrToInt64(piece);
}

} // namespace

// Works in stages: the clock functions answer without an operand, then the operand is checked and
// copied, then the conversions finish from the whole value, and the remaining functions share one
// DecodeDate.
void TZovBuiltins::DoDate(int32_t udfnumber, const TZovUDFArgs& Args, TZovReportVariable& result,
                          const String& ExprText) {
    switch (udfnumber) {
    case zovfnNOW:
        result.SetAsDateTime(Now());
        return;
    case zovfnDATE:
        result.SetAsDateTime(Date());
        return;
    case zovfnTIME:
        result.SetAsDateTime(Time());
        return;
    default:
        break;
    }

    const String name(DateFunctionName(udfnumber));
    const TZovUDFArg& a = Arg(Args, 0);
    // IsValue is asked before ArgType, so an operand without a value is reported as unknown rather
    // than as the wrong type.
    if (!IsValue(a))
        RaiseBuiltin(u"Operand type unknown. Function \"" + name + u"\", expression ", ExprText);
    const TZovDataType wanted = TakesString(udfnumber) ? zovdtString : zovdtDateTime;
    if (ArgType(a) != wanted)
        RaiseBuiltin((wanted == zovdtString ? u"Operand of string type expected. Function \""
                                            : u"Operand of date/time type expected. Function \"") +
                         name + u"\", expression ",
                     ExprText);
    TVarPtr c = Copy(a, wanted);
    const TFormatSettings& fs = DefaultFormatSettings();

    int year = 0, month = 0, day = 0;
    switch (udfnumber) {
    case zovfnDATETOSTR:
        result.SetAsString(DateToStr(c->AsDate(), fs));
        return;
    case zovfnDATETIMETOSTR:
        result.SetAsString(DateTimeToStr(c->AsDateTime(), fs));
        return;
    case zovfnTIMETOSTR:
        result.SetAsString(TimeToStr(c->AsDateTime(), fs));
        return;
    case zovfnSTRTODATE:
        result.SetAsDate(StrToDate(c->AsString(), fs));
        return;
    case zovfnSTRTODATETIME:
        result.SetAsDateTime(StrToDateTime(c->AsString(), fs));
        return;
    case zovfnSTRTOTIME:
        result.SetAsDateTime(StrToTime(c->AsString(), fs));
        return;
    case zovfnSTOD: {
        const String s = c->AsString();
        // The length test must come before the slicing: substr(6, 2) throws out of range on a text
        // shorter than six characters, and the tail of a longer one would be dropped silently.
        // "20240229" splits into "2024", "02" and "29".
        if (s.size() != 8)
            RaiseBuiltin(
                u"Operand of string type YYYYMMDD expected. Function \"STOD\", expression ",
                ExprText);
        const int64_t y = DecimalPiece(s.substr(0, 4));
        const int64_t m = DecimalPiece(s.substr(4, 2));
        const int64_t d = DecimalPiece(s.substr(6, 2));
        // The pieces hold at most four characters, so narrowing them to int loses nothing. Whether
        // the month and day exist is left to EncodeDate.
        result.SetAsDate(EncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)));
        return;
    }
    default:
        break;
    }

    // The rest take the date apart; only the date matters, in either stored form.
    DecodeDate(c->AsDate(), year, month, day);
    switch (udfnumber) {
    case zovfnYEAR:
        result.SetAsInteger(year);
        return;
    case zovfnMONTH:
        result.SetAsInteger(month);
        return;
    case zovfnDAY:
        result.SetAsInteger(day);
        return;
    // The S functions return padded text where their plain counterparts return numbers: for March,
    // MONTH gives 3 and SMONTH gives "03".
    case zovfnSYEAR:
        result.SetAsString(Padded(year, u"0000"));
        return;
    case zovfnSMONTH:
        result.SetAsString(Padded(month, u"00"));
        return;
    case zovfnSDAY:
        result.SetAsString(Padded(day, u"00"));
        return;
    default: // DTOS
        // 5 March 2024 becomes "20240305", the eight-character form that STOD reads. With the year
        // first and the parts padded, texts for four-digit years sort in date order.
        result.SetAsString(Padded(year, u"0000") + Padded(month, u"00") + Padded(day, u"00"));
        return;
    }
}

} // namespace zov
