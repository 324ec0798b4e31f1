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

namespace zov {

// ---- Token containers ----

void TZovExpression::Add(const String& Text, bool IsOperand, int32_t ArgsNeed, bool ReqBoolArg,
                         bool AllowBoolArg, bool RetBoolRes, int32_t Priority, int32_t Fldnum) {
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
bool IsNameCharOrBlank(char16_t c) {
    return IsNameChar(c) || c == u' ';
}

bool OneOf(std::u16string_view op, std::initializer_list<std::u16string_view> set) {
    return std::find(set.begin(), set.end(), op) != set.end();
}

// ---- Operand reader rules; each returns the token length, 0 when the rule does not apply ----

std::size_t ReadDate(std::u16string_view s) {
    if (s.size() < 12 || s[0] != u'{' || s[11] != u'}' || s[5] != u'-' || s[8] != u'-') return 0;
    for (std::size_t i : {1, 2, 3, 4, 6, 7, 9, 10}) {
        if (!IsDigit(s[i])) return 0;
    }
    return 12;
}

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
            if ((IsDigit(prev) || second) && !pointSeen &&
                (IsDigit(cur) || cur == u'.' || isExpMark)) {
                accepted = true;
            } else if ((IsDigit(prev) || second) && pointSeen && (IsDigit(cur) || isExpMark)) {
                accepted = true;
            } else if (prev == u'.' && !pointSeen && IsDigit(cur)) {
                accepted = pointSeen = true;
            } else if ((prev == u'E' || prev == u'e') &&
                       (IsDigit(cur) || cur == u'+' || cur == u'-')) {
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
    return IsDigit(s[end - 1]) ? end : 0;
}

std::size_t ReadString(std::u16string_view s, const TZovQuoteTests& quotes) {
    if (s.size() < 2 || !quotes.LeftQuote(s[0])) return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (quotes.RightQuote(s[0], s[i])) return i + 1;
    }
    return 0;
}

// Position of the ")" that closes the "(" at open, brackets inside quotes not counted.
std::size_t MatchingBracket(std::u16string_view s, std::size_t open, const TZovQuoteTests& quotes) {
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

struct TNameToken {
    std::size_t length = 0;
    int32_t kind = zovkindNone;
};

TNameToken ReadName(std::u16string_view s, const TZovQuoteTests& quotes) {
    if (s.empty() || !IsNameStart(s[0])) return {};
    std::size_t stop = 1;
    while (stop < s.size() && IsNameCharOrBlank(s[stop]))
        ++stop;
    if (stop == s.size()) return {stop, zovkindVariable};
    const char16_t sep = s[stop];
    const bool nameBefore = IsNameChar(s[stop - 1]);
    if (sep != u'(' && sep != u':' && sep != u'.') {
        if (s[stop - 1] != u' ') return {stop, zovkindVariable};
        return {};
    }
    if (!nameBefore || stop + 1 >= s.size()) return {};
    if (sep == u'(') {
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

int32_t GetNextExprField(String& ex, String& nextfield, bool DotAsColon, String& tail,
                         const TZovQuoteTests& quotes) {
    assert(quotes.LeftQuote && quotes.RightQuote && "the report supplies its quote tests");
    // Read from a copy, so the result may be written into the same string as ex.
    const String text = TrimString(ex);
    const std::u16string_view s = text;
    ex = text;
    nextfield.clear();
    auto take = [&](std::size_t length, int32_t kind) {
        nextfield = text.substr(0, length);
        tail = text.substr(length);
        return kind;
    };
    // Nothing read: the whole text is the tail.
    auto none = [&](int32_t kind) {
        tail = text;
        return kind;
    };

    if (s.empty() || std::u16string_view(u"):<>=*/%").find(s[0]) != std::u16string_view::npos) {
        return none(zovkindNone);
    }
    if (const std::size_t n = ReadDate(s)) return take(n, zovkindDate);
    // The test is on the prefix only: TRUEVALUE reads as TRUE followed by VALUE.
    if (EqualsAsciiNoCase(s.substr(0, 4), u"TRUE")) {
        take(4, zovkindBoolean);
        nextfield = u"TRUE";
        return zovkindBoolean;
    }
    if (EqualsAsciiNoCase(s.substr(0, 5), u"FALSE")) {
        take(5, zovkindBoolean);
        nextfield = u"FALSE";
        return zovkindBoolean;
    }
    if (const std::size_t n = ReadNumber(s)) return take(n, zovkindNumber);
    if (const std::size_t n = ReadString(s, quotes)) return take(n, zovkindString);
    if (const TNameToken name = ReadName(s, quotes); name.length > 0) {
        take(name.length, name.kind);
        if (DotAsColon && name.kind == zovkindDotField) {
            nextfield[nextfield.find(u'.')] = u':';
            return zovkindColonField;
        }
        return name.kind;
    }
    if (s[0] == u'(' || s[0] == u'-' || s[0] == u'+' || s[0] == u'!') {
        return none(zovkindExpression);
    }
    return none(zovkindNone);
}

bool GetNextExprOperation(String& ex, String& nextop, bool unary, String& tail) {
    const String text = TrimString(ex);
    const std::u16string_view s = text;
    ex = text;
    nextop.clear();
    tail = text;
    if (s.empty()) return false;
    if (s.size() >= 2 &&
        OneOf(s.substr(0, 2), {u":=", u"&&", u"||", u"<=", u">=", u"=>", u"<>", u"!="})) {
        nextop = text.substr(0, 2);
        tail = text.substr(2);
        return true;
    }
    if (std::u16string_view(u"!%()*+-/<=>").find(s[0]) == std::u16string_view::npos) return false;
    nextop = text.substr(0, 1);
    tail = text.substr(1);
    if (unary && (s[0] == u'+' || s[0] == u'-')) nextop.insert(0, u"u");
    return true;
}

// ---- Conversion ----

namespace {

struct TOperatorInfo {
    std::u16string_view text;
    int32_t priority;
    int32_t argsNeed;
    bool reqBoolArg, allowBoolArg, retBoolRes;
};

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
    if (OneOf(prev, {u"+", u"-", u"*", u"/", u"%"})) return OneOf(op, {u"(", u"u+", u"u-"});
    if (OneOf(prev, {u"&&", u"||"})) return OneOf(op, {u"!", u"("});
    if (OneOf(prev, {u"<", u">", u"=", u"<=", u">=", u"=>", u"<>", u"!=", u":="})) {
        return OneOf(op, {u"(", u"u+", u"u-"});
    }
    if (OneOf(prev, {u"u+", u"u-"})) return op == u"(";
    if (prev == u"!") return OneOf(op, {u"!", u"("});
    if (prev == u"(") return OneOf(op, {u"u+", u"u-", u"!", u"("});
    return !OneOf(op, {u"u+", u"u-", u"!", u"("}); // after ")"
}

// Whether a sign read after op is a unary sign.
bool UnaryAfter(std::u16string_view op) {
    return OneOf(op, {u"(", u"+", u"-", u"*", u"/", u"%", u"<", u">", u"=", u"<=", u">=", u"=>",
                      u"<>", u"!=", u":="});
}

// Phase one: the tokens of the expression, checked for their order.
class TTokenReader {
public:
    TTokenReader(const String& ex, bool dotAsColon, const TZovQuoteTests& quotes)
        : FEx(ex), FDotAsColon(dotAsColon), FQuotes(quotes) {}

    void Read(TZovExpression& tokens) {
        String rest = FEx, text, tail;
        const int32_t kind = GetNextExprField(rest, text, FDotAsColon, tail, FQuotes);
        if (kind == zovkindNone) throw EIllegalFunctionUse(Cannot());
        if (kind == zovkindExpression) {
            if (!GetNextExprOperation(rest, text, true, tail) ||
                !OneOf(text, {u"u+", u"u-", u"!", u"("})) {
                throw EIllegalFunctionUse(Cannot());
            }
            AddOperator(tokens, text);
        } else {
            AddOperand(tokens, text, kind);
        }
        rest = tail;
        while (!rest.empty()) {
            // Taken before trimming: a blank in front of an operator sends it to the operand
            // reader.
            if (std::u16string_view(u"!%&()*+-/:<=>|").find(rest[0]) != std::u16string_view::npos) {
                if (!GetNextExprOperation(rest, text, FUnary, tail)) {
                    throw EIllegalFunctionUse(Cannot() + u" error after " + FOperands);
                }
                AddOperator(tokens, text);
            } else {
                const int32_t k = GetNextExprField(rest, text, FDotAsColon, tail, FQuotes);
                if (k == zovkindNone) {
                    throw EIllegalFunctionUse(Cannot() + u" error after " + FOperands);
                }
                AddOperand(tokens, text, k);
            }
            rest = tail;
        }
        if (FDepth > 0) throw EIllegalFunctionUse(Cannot() + u" \")\" expected");
        const TZovOperand& last = tokens.GetOperand(tokens.Count() - 1);
        if (!last.IsOperand && last.Text != u")") {
            throw EIllegalFunctionUse(u"Unexpected end of expression: " + FEx);
        }
    }

private:
    String Cannot() const { return u"Cannot process an expression: " + FEx; }

    void AddOperand(TZovExpression& tokens, const String& text, int32_t kind) {
        if (FPrevIsOperand || FLastOperator == u")") {
            throw EIllegalFunctionUse(Cannot() + u" error after " + FOperands +
                                      u" operation expected");
        }
        FOperands += text;
        tokens.Add(text, true, 0, false, false, false, 0, kind);
        FPrevIsOperand = true;
        FUnary = false;
    }

    void AddOperator(TZovExpression& tokens, const String& op) {
        const bool hasPrev = tokens.Count() > 0;
        const bool refused = hasPrev && (FPrevIsOperand ? OneOf(op, {u"!", u"("})
                                                        : !AllowedAfterOperator(FLastOperator, op));
        if (refused) {
            throw EIllegalFunctionUse(Cannot() + u" error after " + FOperands + u" \"" + op +
                                      u"\" not expected");
        }
        if (op == u")") {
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
        tokens.Add(op, false, info.argsNeed, info.reqBoolArg, info.allowBoolArg, info.retBoolRes,
                   info.priority, 0);
        FLastOperator = op;
        FPrevIsOperand = false;
        FUnary = UnaryAfter(op);
    }

    const String& FEx;
    const bool FDotAsColon;
    const TZovQuoteTests& FQuotes;
    String FOperands; // the operand texts read so far, for the messages
    String FLastOperator;
    bool FPrevIsOperand = false;
    bool FUnary = true;
    int32_t FDepth = 0;
};

// Phase two: operator-precedence conversion into postfix order.
void ToPostfix(const TZovExpression& tokens, TZovExpression& postfix) {
    TZovOperationStack ops;
    auto topPriority = [&ops] { return ops.GetOperation(ops.Count() - 1).Priority; };
    for (int32_t i = 0; i < tokens.Count(); ++i) {
        const TZovOperand& token = tokens.GetOperand(i);
        if (token.IsOperand) {
            postfix.Add(token);
        } else if (token.Text == u"(") {
            ops.Push(token);
        } else if (token.Text == u")") {
            while (ops.GetOperation(ops.Count() - 1).Text != u"(")
                postfix.Add(ops.Pop());
            ops.Pop();
        } else if (IsPrefix(token.Text)) {
            // Nothing binds tighter than a prefix operator, so prefixes apply right to left.
            while (ops.Count() > 0 && topPriority() > token.Priority)
                postfix.Add(ops.Pop());
            ops.Push(token);
        } else {
            // ">=" makes equal priorities group from left to right; "(" has priority 0.
            while (ops.Count() > 0 && topPriority() >= token.Priority)
                postfix.Add(ops.Pop());
            ops.Push(token);
        }
    }
    while (ops.Count() > 0)
        postfix.Add(ops.Pop());
}

// Phase three: nested calls, the most recent operand first.
String ToNestedCalls(const TZovExpression& postfix) {
    TZovOperationStack texts;
    for (int32_t i = 0; i < postfix.Count(); ++i) {
        const TZovOperand& token = postfix.GetOperand(i);
        if (token.IsOperand) {
            texts.Push(token);
            continue;
        }
        const auto name = SysNameOfSymbol(token.Text);
        assert(name && "every operator has a system function");
        String call = String(*name) + u"(";
        for (int32_t k = 0; k < token.ArgsNeed; ++k) {
            if (k > 0) call += u",";
            call += texts.Pop().Text;
        }
        call += u")";
        TZovOperand result;
        result.Text = std::move(call);
        result.IsOperand = true;
        texts.Push(result);
    }
    return texts.Pop().Text;
}

} // namespace

String ConvertExpression(const String& ex, bool DotAsColon, const TZovQuoteTests& quotes) {
    const String expression = TrimString(ex);
    TZovExpression tokens;
    TTokenReader(expression, DotAsColon, quotes).Read(tokens);

    TZovExpression postfix;
    ToPostfix(tokens, postfix);
    const TZovOperand& last = postfix.GetOperand(postfix.Count() - 1);
    if (last.IsOperand) {
        throw EIllegalFunctionUse(u"Operation or function name missed in expression: " +
                                  expression + u", operand: " + last.Text);
    }
    return ToNestedCalls(postfix);
}

} // namespace zov
