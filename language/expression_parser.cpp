// Expression fields: the operand and operator readers, the token containers and the
// conversion of infix expressions into nested calls of the system operator functions.
#include "language/expression_parser.h"

#include "language/language_tables.h"
#include "platform/char_class.h"

#include <zovrtf/exceptions.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace zov {

// ---- Token containers ----

void TZovExpression::Add(const String& Text, bool IsOperand, int32_t ArgsNeed, bool ReqBoolArg,
                         bool AllowBoolArg, bool RetBoolRes, int32_t Priority, int32_t Fldnum) {
    // Forwards to the overload below, so its boolean flag check also covers tokens given field by
    // field.
    Add(TZovOperand{Text, IsOperand, ArgsNeed, ReqBoolArg, AllowBoolArg, RetBoolRes, Priority,
                    Fldnum});
}

void TZovExpression::Add(const TZovOperand& operand) {
    if (operand.ReqBoolArg && !operand.AllowBoolArg) {
        throw Exception(
            u"TZovExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true");
    }
    // A field's expression has a handful of tokens: their room is taken once.
    if (FExpression.empty()) FExpression.reserve(8);
    FExpression.push_back(operand);
}

// Valid indexes run from 0 to Count() - 1; -1 raises, which ConvertExpression relies on for an
// empty result. The reference points into the token list, so don't hold it across an Add, which
// may move the tokens.
const TZovOperand& TZovExpression::GetOperand(int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw Exception(u"TZovExpression GetOperand " + IntToStr(index) +
                        u" - invalid index of operand");
    }
    return FExpression[static_cast<std::size_t>(index)];
}

void TZovOperationStack::Push(const TZovOperand& operand) {
    FExpression.push_back(operand);
}

TZovOperand TZovOperationStack::Pop() {
    // On an empty stack the index is -1, so GetOperation raises before pop_back is reached. The
    // top is copied first because pop_back destroys the element.
    TZovOperand top = GetOperation(Count() - 1);
    FExpression.pop_back();
    return top;
}

const TZovOperand& TZovOperationStack::GetOperation(int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw Exception(u"TZovOperationStack GetOperation " + IntToStr(index) +
                        u" - invalid index of operation");
    }
    return FExpression[static_cast<std::size_t>(index)];
}

namespace {

// ---- Character classes ----

// Characters above 191 are the national letters of the single-byte code pages.
bool IsNameStart(char16_t c) {
    return IsLetter(c) || c == u'_' || c > 191;
}
bool IsNameChar(char16_t c) {
    return IsNameStart(c) || IsDigit(c);
}
// Blanks may stand inside a name, so a run such as LAST NAME is scanned as one; ReadName then
// decides whether a blank at its end is acceptable.
bool IsNameCharOrBlank(char16_t c) {
    return IsNameChar(c) || c == u' ';
}

bool OneOf(std::u16string_view op, std::initializer_list<std::u16string_view> set) {
    return std::find(set.begin(), set.end(), op) != set.end();
}

// ---- Operand reader rules; each returns the token length, 0 when the rule does not apply ----

std::size_t ReadDate(std::u16string_view s) {
    // The size test must come first, since the fixed places up to 11 are read without further
    // checks. Only the shape is tested, not the calendar: {2024-99-99} gives 12 as well.
    if (s.size() < 12 || s[0] != u'{' || s[11] != u'}' || s[5] != u'-' || s[8] != u'-') return 0;
    for (std::size_t i : {1, 2, 3, 4, 6, 7, 9, 10}) {
        if (!IsDigit(s[i])) return 0;
    }
    return 12;
}

// Works on pairs of neighbouring characters: each pass decides whether cur may follow prev given
// the flags, and the first refusal ends the number. For "12.5+X" the pairs 1-2, 2-point and
// point-5 are accepted, 5-plus is not, and the result is 4.
std::size_t ReadNumber(std::u16string_view s) {
    if (s.empty() || !(IsDigit(s[0]) || s[0] == u'+' || s[0] == u'-' || s[0] == u'.')) return 0;
    // A leading point counts as the number's point, so ".5.3" and "..5" are not numbers.
    bool pointSeen = s[0] == u'.';
    bool expBegun = false, expDigitSeen = false, expSignSeen = false;
    std::size_t end = 1;
    for (; end < s.size(); ++end) {
        const char16_t prev = s[end - 1], cur = s[end];
        const bool second = end == 1;
        bool accepted = false;
        if (!expBegun) {
            // An exponent mark needs a mantissa digit before it, so -E5 stays a signed name.
            const bool isExpMark = (cur == u'E' || cur == u'e') && IsDigit(prev);
            // The second character is let through even when the first is no digit, which is what
            // allows "+5", "-.5" and ".5".
            if ((IsDigit(prev) || second) && !pointSeen &&
                (IsDigit(cur) || cur == u'.' || isExpMark)) {
                accepted = true;
            } else if ((IsDigit(prev) || second) && pointSeen && (IsDigit(cur) || isExpMark)) {
                accepted = true;
            } else if (prev == u'.' && !pointSeen && IsDigit(cur)) {
                // The point is marked as seen by the digit after it, not when the point itself is
                // accepted. In "1.2.3" the flag is set at the 2, so the next point is refused and
                // the length is 3.
                accepted = pointSeen = true;
            } else if ((prev == u'E' || prev == u'e') &&
                       (IsDigit(cur) || cur == u'+' || cur == u'-')) {
                // From here on no further point or exponent mark is accepted; what may follow is
                // digits, or one digit directly after the exponent's sign, as in 1E+5.
                accepted = expBegun = true;
            }
        } else if (IsDigit(prev) && IsDigit(cur)) {
            accepted = expDigitSeen = true;
        } else if (!expDigitSeen && !expSignSeen && (prev == u'+' || prev == u'-') &&
                   IsDigit(cur)) {
            accepted = expSignSeen = true;
        }
        if (!accepted) break;
    }
    // A text that stops on a point, sign or exponent mark is rejected as a whole, not shortened:
    // "1." and "1E+" both give 0.
    return IsDigit(s[end - 1]) ? end : 0;
}

// The length includes both quotes. The opening quote is passed along so that the test can pair it
// with its closing one; the first match ends the string, and an unclosed string gives 0.
std::size_t ReadString(std::u16string_view s, const TZovQuoteTests& quotes) {
    if (s.size() < 2 || !quotes.LeftQuote(s[0])) return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (quotes.RightQuote(s[0], s[i])) return i + 1;
    }
    return 0;
}

// Position of the ")" that closes the "(" at open, brackets inside quotes not counted.
std::size_t MatchingBracket(std::u16string_view s, std::size_t open, const TZovQuoteTests& quotes) {
    // The character at open must be the "(" itself: it raises the depth to 1, and the bracket that
    // brings it back to 0 is the answer. A quote that is never closed hides all later brackets, so
    // the result is npos.
    int32_t depth = 0;
    char16_t quote = 0;
    bool inQuote = false;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (inQuote) {
            if (quotes.RightQuote(quote, c)) inQuote = false;
        } else if (quotes.LeftQuote(c)) {
            inQuote = true;
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

// A length of 0 means that no name was recognised; ReadExprOperand then goes on to its last rule.
struct TNameToken {
    std::size_t length = 0;
    int32_t kind = zovkindNone;
};

// Scans the longest run of name characters and blanks, then lets the character after it decide:
// "(" makes a function call, ":" or "." a field, anything else ends a variable. Expects trimmed
// text, so a run reaching the end has no blank behind it.
TNameToken ReadName(std::u16string_view s, const TZovQuoteTests& quotes) {
    if (s.empty() || !IsNameStart(s[0])) return {};
    std::size_t stop = 1;
    while (stop < s.size() && IsNameCharOrBlank(s[stop]))
        ++stop;
    if (stop == s.size()) return {stop, zovkindVariable};
    const char16_t sep = s[stop];
    const bool nameBefore = IsNameChar(s[stop - 1]);
    if (sep != u'(' && sep != u':' && sep != u'.') {
        // Blanks within a name are kept, but a run ending in one before an operator gives no
        // token: "LAST NAME+1" yields LAST NAME, "X +1" yields nothing.
        if (s[stop - 1] != u' ') return {stop, zovkindVariable};
        return {};
    }
    if (!nameBefore || stop + 1 >= s.size()) return {};
    if (sep == u'(') {
        // A call is taken as one operand together with its arguments, which are not examined here:
        // "ABS(X+1)*2" gives length 8. Without a closing bracket there is no token.
        const std::size_t close = MatchingBracket(s, stop, quotes);
        if (close == std::u16string_view::npos) return {};
        return {close + 1, zovkindFunction};
    }
    const int32_t fieldKind = sep == u':' ? zovkindColonField : zovkindDotField;
    std::size_t pos = stop + 1;
    if (IsNameChar(s[pos])) {
        while (pos < s.size() && IsNameCharOrBlank(s[pos]))
            ++pos;
        return {pos, fieldKind};
    }
    // X:=... is the variable X followed by an assignment.
    if (s[pos] == u'=' && pos + 1 < s.size()) return {stop, zovkindVariable};
    // The other field form has a number in brackets after the separator. "DS:(12)" gives length 7;
    // empty brackets or anything but digits between them give no token.
    if (s[pos] == u'(') {
        std::size_t digitEnd = pos + 1;
        while (digitEnd < s.size() && IsDigit(s[digitEnd]))
            ++digitEnd;
        if (digitEnd > pos + 1 && digitEnd < s.size() && s[digitEnd] == u')') {
            return {digitEnd + 1, fieldKind};
        }
    }
    return {};
}

} // namespace

// ---- Readers ----

TZovExprOperand ReadExprOperand(std::u16string_view ex, const TZovQuoteTests& quotes) {
    // The rules are tried in a fixed order and the first that applies wins. The result refers to
    // the characters of ex, so ex has to stay unchanged while the operand is in use.
    TZovExprOperand r;
    r.trimmed = TrimView(ex);
    const std::u16string_view s = r.trimmed;
    auto take = [&r](std::size_t length, int32_t kind) {
        r.length = length;
        r.kind = kind;
        return r;
    };
    // These characters cannot begin an operand, so the result keeps its initial kind and length,
    // with the trimmed text filled in.
    if (s.empty() || std::u16string_view(u"):<>=*/%").find(s[0]) != std::u16string_view::npos) {
        return r;
    }
    if (const std::size_t n = ReadDate(s)) return take(n, zovkindDate);
    // The test is on the prefix only: TRUEVALUE reads as TRUE followed by VALUE.
    if (EqualsAsciiNoCase(s.substr(0, 4), u"TRUE")) return take(4, zovkindBoolean);
    // Both boolean tests must precede ReadName, which would otherwise accept TRUE and FALSE as
    // variable names.
    if (EqualsAsciiNoCase(s.substr(0, 5), u"FALSE")) return take(5, zovkindBoolean);
    // Numbers come before the sign test at the end, so "-5" is one number, while "-X" falls
    // through to zovkindExpression.
    if (const std::size_t n = ReadNumber(s)) return take(n, zovkindNumber);
    if (const std::size_t n = ReadString(s, quotes)) return take(n, zovkindString);
    if (const TNameToken name = ReadName(s, quotes); name.length > 0) {
        return take(name.length, name.kind);
    }
    // The length stays unset here: the kind just tells the caller that an operator has to be read
    // from this place first.
    if (s[0] == u'(' || s[0] == u'-' || s[0] == u'+' || s[0] == u'!') {
        r.kind = zovkindExpression;
    }
    return r;
}

String ExprOperandText(const TZovExprOperand& operand, bool DotAsColon) {
    switch (operand.kind) {
    case zovkindNone:
    case zovkindExpression:
        return {};
    case zovkindBoolean:
        // The length alone tells the two words apart, and the text is given in capitals whatever
        // the case in the expression.
        return operand.length == 4 ? u"TRUE" : u"FALSE";
    default:
        break;
    }
    String text(operand.trimmed.substr(0, operand.length));
    // The first point is the separator, because a name before it cannot contain one; find
    // therefore succeeds for this kind.
    if (DotAsColon && operand.kind == zovkindDotField) text[text.find(u'.')] = u':';
    return text;
}

// Gives the same text as ExprOperandText, but built in ex itself. The operand must have been read
// from ex, and its views must not be used afterwards.
void KeepExprOperandText(String& ex, const TZovExprOperand& operand, bool DotAsColon) {
    if (operand.kind == zovkindBoolean || operand.kind == zovkindNone ||
        operand.kind == zovkindExpression) {
        // These kinds have no text that could be cut out of ex unchanged: two are empty, and a
        // boolean is respelled in capitals.
        ex = ExprOperandText(operand, DotAsColon);
        return;
    }
    CutDownTo(ex, operand.trimmed.substr(0, operand.length));
    if (DotAsColon && operand.kind == zovkindDotField) ex[ex.find(u'.')] = u':';
}

int32_t GetNextExprField(String& ex, String& nextfield, bool DotAsColon, String& tail,
                         const TZovQuoteTests& quotes) {
    // On return ex is trimmed, nextfield holds the operand and tail what follows it. With
    // DotAsColon, " A.B+1" leaves "A.B+1" in ex, "A:B" in nextfield and "+1" in tail. If several
    // parameters are one string, the last assignment, to tail, wins.
    TZovExprOperand operand = ReadExprOperand(ex, quotes);
    // Copied out before ex changes: the results may be written into the same string as ex.
    String text = ExprOperandText(operand, DotAsColon);
    String rest(operand.Tail());
    if (operand.trimmed.size() != ex.size()) ex = String(operand.trimmed);
    nextfield = std::move(text);
    tail = std::move(rest);
    return DotAsColon && operand.kind == zovkindDotField ? zovkindColonField : operand.kind;
}

namespace {

// One operator read from the start of a text; op is empty when there is none.
struct TOperatorRead {
    std::u16string_view op;      // "u+" and "u-" for signs read as unary
    std::u16string_view trimmed; // the text read from, trimmed
    std::size_t length = 0;      // the operator's length at the start of trimmed
};

TOperatorRead ReadExprOperation(std::u16string_view ex, bool unary) {
    TOperatorRead r;
    r.trimmed = TrimView(ex);
    const std::u16string_view s = r.trimmed;
    if (s.empty()) return r;
    // Two-character operators go first, or "<=" would be read as "<" followed by "=". A single
    // "&", "|" or ":" matches neither this set nor the next one, so op stays empty.
    if (s.size() >= 2 &&
        OneOf(s.substr(0, 2), {u":=", u"&&", u"||", u"<=", u">=", u"=>", u"<>", u"!="})) {
        r.op = s.substr(0, 2);
        r.length = 2;
        return r;
    }
    if (std::u16string_view(u"!%()*+-/<=>").find(s[0]) == std::u16string_view::npos) return r;
    // Kept apart from op's size because the two differ for unary signs: "u-" has two characters
    // but takes one from the text.
    r.length = 1;
    r.op = s.substr(0, 1);
    if (unary && s[0] == u'+') r.op = u"u+";
    if (unary && s[0] == u'-') r.op = u"u-";
    return r;
}

} // namespace

// When no operator is found the result is false, nextop is empty and tail is the whole trimmed
// text, since the length read is 0.
bool GetNextExprOperation(String& ex, String& nextop, bool unary, String& tail) {
    const TOperatorRead r = ReadExprOperation(ex, unary);
    // Copied out before ex changes: the results may be written into the same string as ex.
    String op(r.op);
    String rest(r.trimmed.substr(r.length));
    if (r.trimmed.size() != ex.size()) ex = String(r.trimmed);
    nextop = std::move(op);
    tail = std::move(rest);
    return !nextop.empty();
}

// ---- Conversion ----

namespace {

// A higher priority binds tighter. argsNeed is the number of finished operands that TNestedCalls
// takes from its stack for the operator; the brackets need none, as they are dropped in ToPostfix.
struct TOperatorInfo {
    std::u16string_view text;
    int32_t priority;
    int32_t argsNeed;
    bool reqBoolArg, allowBoolArg, retBoolRes;
};

// Equal priorities group from the left, also for "&&" and "||", which share 3: A||B&&C means
// (A||B)&&C. Changing a priority changes the nesting of the calls.
constexpr std::array<TOperatorInfo, 21> operatorTable{{
    {u"(", 0, 0, false, false, false},  {u")", 1, 0, false, false, false},
    {u":=", 2, 2, false, true, false},  {u"&&", 3, 2, true, true, true},
    {u"||", 3, 2, true, true, true},    {u"=", 4, 2, false, true, true},
    {u"<>", 4, 2, false, true, true},   {u"!=", 4, 2, false, true, true},
    {u"<", 5, 2, false, false, true},   {u">", 5, 2, false, false, true},
    {u"<=", 5, 2, false, false, true},  {u">=", 5, 2, false, false, true},
    {u"=>", 5, 2, false, false, true},  {u"+", 6, 2, false, false, false},
    {u"-", 6, 2, false, false, false},  {u"*", 7, 2, false, false, false},
    {u"/", 7, 2, false, false, false},  {u"%", 7, 2, false, false, false},
    {u"u+", 8, 1, false, false, false}, {u"u-", 8, 1, false, false, false},
    {u"!", 8, 1, true, true, true},
}};

// The operator must be in the table, with unary signs spelled "u+" and "u-". An empty op would
// match no row, which is why the reader refuses it beforehand.
const TOperatorInfo& OperatorInfo(std::u16string_view op) {
    const auto it = std::find_if(operatorTable.begin(), operatorTable.end(),
                                 [op](const TOperatorInfo& row) { return row.text == op; });
    assert(it != operatorTable.end() && "operators come from GetNextExprOperation");
    return *it;
}

bool IsPrefix(std::u16string_view op) {
    return OneOf(op, {u"u+", u"u-", u"!"});
}

// Whether op may follow the operator prev.
bool AllowedAfterOperator(std::u16string_view prev, std::u16string_view op) {
    // Covers an operator directly after another; operands are checked in AddOperand. ")" is
    // missing from the sets up to the last line, so "()" and "(A+)" are refused, while "A*-B"
    // passes.
    if (OneOf(prev, {u"+", u"-", u"*", u"/", u"%"})) return OneOf(op, {u"(", u"u+", u"u-"});
    if (OneOf(prev, {u"&&", u"||"})) return OneOf(op, {u"!", u"("});
    if (OneOf(prev, {u"<", u">", u"=", u"<=", u">=", u"=>", u"<>", u"!=", u":="})) {
        return OneOf(op, {u"(", u"u+", u"u-"});
    }
    // Signs cannot be stacked, but brackets allow it: "--A" is refused and "-(-A)" is accepted.
    if (OneOf(prev, {u"u+", u"u-"})) return op == u"(";
    if (prev == u"!") return OneOf(op, {u"!", u"("});
    if (prev == u"(") return OneOf(op, {u"u+", u"u-", u"!", u"("});
    return !OneOf(op, {u"u+", u"u-", u"!", u"("}); // after ")"
}

// Whether a sign read after op is a unary sign.
bool UnaryAfter(std::u16string_view op) {
    // "&&", "||", "!" and the unary signs are left out, so a sign after them is read as binary and
    // then refused by AllowedAfterOperator. After ")" the sign is binary as well, as in "(A)-B".
    return OneOf(op, {u"(", u"+", u"-", u"*", u"/", u"%", u"<", u">", u"=", u"<=", u">=", u"=>",
                      u"<>", u"!=", u":="});
}

// Phase one: the tokens of the expression, checked for their order.
class TTokenReader {
public:
    // Keeps a view and a reference, so the text and the quote tests must outlive the reader. Read
    // does not reset the state below: use a new reader for each expression.
    TTokenReader(std::u16string_view ex, bool dotAsColon, const TZovQuoteTests& quotes)
        : FEx(ex), FDotAsColon(dotAsColon), FQuotes(quotes) {}

    void Read(TZovExpression& tokens) {
        // The first token goes through the operand reader, so a leading "-3" is one number. Later
        // signs directly after a token are read as operators: "2*-3" yields 2, "*", "u-" and 3.
        const TZovExprOperand first = ReadExprOperand(FEx, FQuotes);
        if (first.kind == zovkindNone) throw EIllegalFunctionUse(Cannot());
        std::u16string_view rest;
        if (first.kind == zovkindExpression) {
            const TOperatorRead op = ReadExprOperation(first.trimmed, true);
            // This test still matters after the operand reader's choice: a text starting with "!="
            // also arrives here as zovkindExpression, but reads as a binary operator and is
            // refused.
            if (!OneOf(op.op, {u"u+", u"u-", u"!", u"("})) throw EIllegalFunctionUse(Cannot());
            AddOperator(tokens, op.op);
            rest = op.trimmed.substr(op.length);
        } else {
            AddOperand(tokens, first);
            rest = first.Tail();
        }
        while (!rest.empty()) {
            // Taken before trimming: a blank in front of an operator sends it to the operand
            // reader.
            if (std::u16string_view(u"!%&()*+-/:<=>|").find(rest[0]) != std::u16string_view::npos) {
                // FUnary was set by the token before, which is how the same character becomes "-"
                // in "A-B" and "u-" in "A*-B".
                const TOperatorRead op = ReadExprOperation(rest, FUnary);
                if (op.op.empty())
                    throw EIllegalFunctionUse(Cannot() + u" error after " + Operands(tokens));
                AddOperator(tokens, op.op);
                rest = op.trimmed.substr(op.length);
            } else {
                const TZovExprOperand operand = ReadExprOperand(rest, FQuotes);
                if (operand.kind == zovkindNone) {
                    throw EIllegalFunctionUse(Cannot() + u" error after " + Operands(tokens));
                }
                AddOperand(tokens, operand);
                rest = operand.Tail();
            }
        }
        if (FDepth > 0) throw EIllegalFunctionUse(Cannot() + u" \")\" expected");
        // At least one token exists by now, as the code before the loop either adds one or raises.
        const TZovOperand& last = tokens.GetOperand(tokens.Count() - 1);
        if (!last.IsOperand && last.Text != u")") {
            throw EIllegalFunctionUse(u"Unexpected end of expression: " + String(FEx));
        }
    }

private:
    String Cannot() const { return u"Cannot process an expression: " + String(FEx); }

    // The operand texts read so far, for the messages.
    static String Operands(const TZovExpression& tokens) {
        String operands;
        for (int32_t i = 0; i < tokens.Count(); ++i) {
            if (tokens.GetOperand(i).IsOperand) operands += tokens.GetOperand(i).Text;
        }
        return operands;
    }

    void AddOperand(TZovExpression& tokens, const TZovExprOperand& operand) {
        // FLastOperator keeps its value when an operand is added. The test for ")" is still exact,
        // because no operand is ever accepted after one.
        if (FPrevIsOperand || FLastOperator == u")") {
            throw EIllegalFunctionUse(Cannot() + u" error after " + Operands(tokens) +
                                      u" operation expected");
        }
        String text = ExprOperandText(operand, FDotAsColon);
        const int32_t kind =
            FDotAsColon && operand.kind == zovkindDotField ? zovkindColonField : operand.kind;
        // An operand carries its kind in the last field; the priority and the flags have no use
        // for it and stay 0 or false.
        tokens.Add(TZovOperand{std::move(text), true, 0, false, false, false, 0, kind});
        FPrevIsOperand = true;
        FUnary = false;
    }

    void AddOperator(TZovExpression& tokens, std::u16string_view op) {
        const bool hasPrev = tokens.Count() > 0;
        // After an operand all but "!" and "(" may follow; unary signs cannot occur there because
        // AddOperand clears FUnary. The first token is exempt, having been checked in Read.
        const bool refused = hasPrev && (FPrevIsOperand ? OneOf(op, {u"!", u"("})
                                                        : !AllowedAfterOperator(FLastOperator, op));
        if (refused) {
            throw EIllegalFunctionUse(Cannot() + u" error after " + Operands(tokens) + u" \"" +
                                      String(op) + u"\" not expected");
        }
        if (op == u")") {
            // Checked at each closing bracket, not by a count at the end, so "A)+(B" is refused
            // although its brackets balance in number.
            if (FDepth == 0) {
                throw EIllegalFunctionUse(Cannot() +
                                          u" - number of \")\" is more than number of \"(\" "
                                          u"brackets");
            }
            --FDepth;
        } else if (op == u"(") {
            ++FDepth;
        }
        const TOperatorInfo& info = OperatorInfo(op);
        tokens.Add(String(op), false, info.argsNeed, info.reqBoolArg, info.allowBoolArg,
                   info.retBoolRes, info.priority, 0);
        FLastOperator = op;
        FPrevIsOperand = false;
        FUnary = UnaryAfter(op);
    }

    const std::u16string_view FEx;
    const bool FDotAsColon;
    const TZovQuoteTests& FQuotes;
    std::u16string_view FLastOperator; // a view of the expression or of the operator table
    bool FPrevIsOperand = false;
    bool FUnary = true;
    int32_t FDepth = 0;
};

// The tokens of the two phases below are indexes into the token list: nothing is copied.
// Reading an empty stack fails as TZovOperationStack does.
void CheckNotEmpty(const std::vector<int32_t>& stack) {
    if (stack.empty()) {
        throw Exception(u"TZovOperationStack GetOperation -1 - invalid index of operation");
    }
}

int32_t PopIndex(std::vector<int32_t>& stack) {
    CheckNotEmpty(stack);
    const int32_t top = stack.back();
    stack.pop_back();
    return top;
}

// Phase two: operator-precedence conversion into postfix order.
std::vector<int32_t> ToPostfix(const TZovExpression& tokens) {
    // Operands go straight to the output, operators wait in ops until one that binds no tighter
    // arrives. "A+B*C" has the tokens 0 to 4 and gives 0, 2, 4, 3, 1, that is A B C * +.
    std::vector<int32_t> postfix, ops;
    postfix.reserve(static_cast<std::size_t>(tokens.Count()));
    ops.reserve(static_cast<std::size_t>(tokens.Count()));
    auto top = [&]() -> const TZovOperand& {
        CheckNotEmpty(ops);
        return tokens.GetOperand(ops.back());
    };
    for (int32_t i = 0; i < tokens.Count(); ++i) {
        const TZovOperand& token = tokens.GetOperand(i);
        if (token.IsOperand) {
            postfix.push_back(i);
        } else if (token.Text == u"(") {
            ops.push_back(i);
        } else if (token.Text == u")") {
            // Everything since the matching "(" is complete and moves to the output; the bracket
            // itself is then discarded, so no bracket reaches the postfix list.
            while (top().Text != u"(")
                postfix.push_back(PopIndex(ops));
            PopIndex(ops);
        } else if (IsPrefix(token.Text)) {
            // Nothing binds tighter than a prefix operator, so prefixes apply right to left.
            while (!ops.empty() && top().Priority > token.Priority)
                postfix.push_back(PopIndex(ops));
            ops.push_back(i);
        } else {
            // ">=" makes equal priorities group from left to right; "(" has priority 0.
            while (!ops.empty() && top().Priority >= token.Priority)
                postfix.push_back(PopIndex(ops));
            ops.push_back(i);
        }
    }
    while (!ops.empty())
        postfix.push_back(PopIndex(ops));
    return postfix;
}

// Phase three: nested calls, the most recent operand first.
class TNestedCalls {
public:
    // Both arguments are held by reference and must outlive the object. FArgs has one entry for
    // each postfix place, and -1 marks the absence of a link.
    TNestedCalls(const TZovExpression& tokens, const std::vector<int32_t>& postfix)
        : FTokens(tokens), FPostfix(postfix), FArgs(postfix.size(), {-1, -1}) {}

    String Text() {
        std::vector<int32_t> done; // postfix places whose call text is complete
        done.reserve(FPostfix.size());
        for (std::size_t p = 0; p < FPostfix.size(); ++p) {
            const TZovOperand& token = Token(p);
            int32_t previous = -1;
            for (int32_t k = 0; k < token.ArgsNeed; ++k) {
                // The right-hand operand was finished last and is popped first, so it becomes the
                // first argument: A-B turns into a call with (B,A). The system functions receive
                // their arguments in this reversed order.
                const int32_t arg = PopIndex(done);
                (k == 0 ? FArgs[p].first : FArgs[static_cast<std::size_t>(previous)].next) = arg;
                previous = arg;
            }
            // The finished call now counts as a single operand for a later operator. As each place
            // is popped once at most, one next link per place is enough.
            done.push_back(static_cast<int32_t>(p));
        }
        String text;
        text.reserve(4 * FPostfix.size() + 16);
        // The place left on top is the outermost call, and writing starts from there. The reserved
        // size is just an estimate; the string grows if needed.
        Write(static_cast<std::size_t>(PopIndex(done)), text);
        return text;
    }

private:
    const TZovOperand& Token(std::size_t p) const { return FTokens.GetOperand(FPostfix[p]); }

    // Recursion goes as deep as the calls are nested. Writing from the root into one string avoids
    // building and copying a text for each inner call.
    void Write(std::size_t p, String& text) const {
        const TZovOperand& token = Token(p);
        if (token.IsOperand) {
            text += token.Text;
            return;
        }
        const auto name = SysNameOfSymbol(token.Text);
        assert(name && "every operator has a system function");
        text.append(*name).append(u"(");
        for (int32_t a = FArgs[p].first; a >= 0; a = FArgs[static_cast<std::size_t>(a)].next) {
            if (a != FArgs[p].first) text += u',';
            Write(static_cast<std::size_t>(a), text);
        }
        text += u')';
    }

    const TZovExpression& FTokens;
    const std::vector<int32_t>& FPostfix;
    struct TArgLinks {
        int32_t first; // of a call: the postfix place of its first argument
        int32_t next;  // of an argument: that of the argument after it
    };
    std::vector<TArgLinks> FArgs;
};

} // namespace

String ConvertExpression(const String& ex, bool DotAsColon, const TZovQuoteTests& quotes) {
    // A view of ex: it is used by the reader and again in the message below, so ex must not change
    // in between.
    const std::u16string_view expression = TrimView(ex);
    TZovExpression tokens;
    TTokenReader(expression, DotAsColon, quotes).Read(tokens);

    const std::vector<int32_t> postfix = ToPostfix(tokens);
    // The last postfix token is the outermost operation. If it is an operand there is nothing to
    // convert, as with "X" or "(X)", and the expression is refused.
    const TZovOperand& last = tokens.GetOperand(postfix.empty() ? -1 : postfix.back());
    if (last.IsOperand) {
        throw EIllegalFunctionUse(u"Operation or function name missed in expression: " +
                                  String(expression) + u", operand: " + last.Text);
    }
    // For "A+B*C" the result has the form plus(times(C,B),A), with the names that SysNameOfSymbol
    // gives for the two operators.
    return TNestedCalls(tokens, postfix).Text();
}

} // namespace zov
