// The compilation pass: classifies every field the scanner returns and writes the command
// stream, with the nesting checks of the block commands.
#include <zovrtf/zovrtf.h>

#include "engine/compile_state.h"
#include "engine/row_content.h"
#include "engine/run_state.h"
#include "engine/scans.h"
#include "language/expression_parser.h"
#include "language/language_tables.h"
#include "language/value_render.h"
#include "platform/char_class.h"
#include "rtf/template_cursor.h"

namespace zov {

namespace {

// "\\" in RTF: the escape of one backslash character.
constexpr std::u16string_view kEscapedBackslash = u"\\\\";

// substr clamps the count to what s holds, so a text shorter than the prefix compares unequal and
// needs no length check first.
bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The 1-based position of the first ")" in s, 0 when there is none.
size_t FirstCloseBracketPos(std::u16string_view s) {
    auto p = s.find(u')');
    return p == std::u16string_view::npos ? 0 : p + 1;
}

// Works on a copy: CompileScan compares the lowered text with its option words and keeps the
// original spelling of a while condition.
String LowerCaseAscii(std::u16string_view s) {
    String out(s);
    for (auto& c : out)
        c = ToLowerAscii(c);
    return out;
}

// The empty test comes first because back() on an empty view is undefined.
bool EndsWith(std::u16string_view s, char16_t c) {
    return !s.empty() && s.back() == c;
}

} // namespace

// Hands the quote rules of this report to free functions. The lambdas capture nothing, and this
// travels beside them as an untyped pointer that each casts back, so the result must not outlive
// the report.
TZovQuoteTests TZovRTF::QuoteTests() const {
    return {this,
            [](const void* r, char16_t c) { return static_cast<const TZovRTF*>(r)->LeftQuote(c); },
            [](const void* r, char16_t lc, char16_t rc) {
                return static_cast<const TZovRTF*>(r)->RightQuote(lc, rc);
            }};
}

bool TZovRTF::SplitArgs(std::u16string_view s, std::vector<String>& List) const {
    return TZovValueRender::SplitArgs(s, List, QuoteTests());
}

// Classifies a field and rewrites fldname on the way. Block commands return early with the name
// and fmtvar untouched. For other texts CheckFormat works on fldname first, and the operand is
// read from what it leaves. The callers switch on the result with cmi and zovkind constants alike,
// and a simple operand's kind is used directly as the id of its stream item.
int32_t TZovRTF::fldnum(String& fldname, TZovFieldFormat& fmtvar) {
    const std::u16string_view name = fldname;
    // name is a view into fldname's own buffer, so it may be used only before CheckFormat, which
    // can change that string.
    auto starts = [name](std::u16string_view keyword) {
        return EqualsAsciiNoCase(name.substr(0, keyword.size()), keyword);
    };
    // The block commands all start with E, I or S.
    const char16_t initial = name.empty() ? u'\0' : ToUpperAscii(name[0]);
    if (initial == u'E' || initial == u'I' || initial == u'S') {
        // The bracket keeps "scan(" apart from scanentry and scanfooter. The earliest close
        // bracket is the sixth character, as in "scan()": an empty alias is let through here
        // because a while option can take the dataset's place.
        if (starts(u"SCAN(") && FirstCloseBracketPos(name) >= 6) return cmiScan;
        if (starts(u"SCANENTRY")) return cmiScanEntry;
        if (starts(u"SCANFOOTER")) return cmiScanFooter;
        if (starts(u"ENDSCAN")) return cmiEndScan;
        // One character at least must stand between the brackets: "if(a)" has its first close
        // bracket at 5 and passes, "if()" has it at 4 and is read as an ordinary operand below.
        // The limit of 8 for "elsif(" follows the same count.
        if (starts(u"IF(") && FirstCloseBracketPos(name) >= 5) return cmiIf;
        if (starts(u"ENDIF")) return cmiEndIf;
        if (starts(u"ELSE")) return cmiElse;
        if (starts(u"ELSIF(") && FirstCloseBracketPos(name) >= 8) return cmiElsIf;
    }

    TZovValueRender(RenderContext()).CheckFormat(fldname, fmtvar);
    const TZovExprOperand operand = ReadExprOperand(fldname, QuoteTests());
    int32_t kind = operand.kind;
    // Text left over behind a complete operand makes the whole an expression: in "a + 1" the
    // operand may be "a", but the tail "+ 1" shows that it is not alone.
    if (kind != zovkindNone && !TrimView(operand.Tail()).empty()) kind = zovkindExpression;
    if (kind != zovkindNone && kind != zovkindExpression) {
        const bool dotAsColon = FOptions.Contains(eoDotAsColon);
        // The kind has to change together with the text, since FillRowContent picks the delimiter
        // it splits at by the kind.
        if (dotAsColon && kind == zovkindDotField) kind = zovkindColonField;
        KeepExprOperandText(fldname, operand, dotAsColon);
    } else if (operand.trimmed.size() != fldname.size()) {
        // The name is what the reader trims it to.
        CutDownTo(fldname, operand.trimmed);
    }
    return kind;
}

// Fills the record of a simple operand from its text. It looks nothing up: the field number and
// the defined type stay as ClearRowContent leaves them, and CmUpdateField can patch both in the
// written item. rc is usually the shared FCompile->Row, hence the clearing first.
void TZovRTF::FillRowContent(int32_t kind, const String& testf, const String& fldname,
                             const String& fldoutstr, const TZovFieldFormat& fmtvar,
                             TZovRowContent& rc) const {
    ClearRowContent(rc);
    rc.stestf.append(kEscapedBackslash).append(testf).append(kEscapedBackslash);
    rc.sout = fldoutstr;
    rc.fmt = fmtvar;
    const std::u16string_view name = fldname;
    if (kind == cmiString) {
        // Drops the first and last character, the quotes: a four-character 'ab' gives substr(1,
        // 2), which is ab. A text too short to hold two quotes leaves Field empty.
        if (name.size() >= 2) rc.Field = name.substr(1, name.size() - 2);
    } else if (kind == cmiDataFieldDot || kind == cmiDataFieldColon) {
        char16_t delimiter = kind == cmiDataFieldColon ? u':' : u'.';
        auto p = name.find(delimiter);
        // The first delimiter splits the name, so "cust:name" gives the alias CUST and the field
        // name. With no delimiter p is npos, the whole name becomes the alias and Field stays
        // empty.
        rc.Dalias = name.substr(0, p);
        UpperCaseAsciiInPlace(rc.Dalias);
        if (p != String::npos) rc.Field = name.substr(p + 1);
    } else {
        rc.Field = fldname;
    }
}

// Turns one scanned field into stream items. Simple operands become a single item, calls and
// expressions a sequence from ProcessUDF, and block commands go to their own methods, which also
// keep the block stack in FScs. An unknown name gives a warning and the compile goes on; misuse of
// a block command or of a known function throws.
void TZovRTF::CompileField(const String& testf, const String& fldname0, const String& fldoutstr) {
    String& fldname = FCompile->FieldName;
    // fldnum rewrites the name in place, so it works on this copy; fldname0 stays as the scanner
    // gave it.
    fldname = fldname0;
    TZovFieldFormat fmtvar;
    int32_t kind = fldnum(fldname, fmtvar);
    switch (kind) {
    case cmiVariable:
    case cmiNumber:
    case cmiString:
    case cmiBoolean:
    case cmiDate:
    case cmiDataFieldDot:
    case cmiDataFieldColon: {
        TZovRowContent& rc = FCompile->Row;
        FillRowContent(kind, testf, fldname, fldoutstr, fmtvar, rc);
        // The item is written before the target is checked, because an unknown variable or dataset
        // only adds a warning and does not remove the field from the stream.
        CmSaveField(kind, rc);
        CheckFieldTarget(kind, testf, fldname, rc);
        break;
    }
    case zovkindFunction:
        // On false ProcessUDF has already written an item in the field's place, so only the
        // warning is left to do here.
        if (!ProcessUDF(fldname, fldname, fldoutstr, fmtvar)) {
            WarnField(testf, WhyNotACall(fldname));
        }
        break;
    case zovkindExpression:
        // The converted call form is what gets compiled, while the second argument keeps the
        // template's own spelling as the text of the record.
        if (!ProcessUDF(ConvertExpression(fldname, FOptions.Contains(eoDotAsColon), QuoteTests()),
                        fldname, fldoutstr, fmtvar)) {
            WarnField(testf, WhyNotACall(fldname));
        }
        break;
    case cmiScan:
        CompileScan(fldname, fldoutstr);
        break;
    case cmiScanEntry:
        CompileScanEntry(fldname, fldoutstr);
        break;
    case cmiScanFooter:
        CompileScanFooter(fldname, fldoutstr);
        break;
    case cmiEndScan:
        CompileEndScan(fldname, fldoutstr);
        break;
    case cmiIf:
        CompileIf(fldname, fldoutstr);
        break;
    case cmiElsIf:
        CompileElsIf(fldname, fldoutstr);
        break;
    case cmiElse:
        CompileElse(fldname, fldoutstr);
        break;
    case cmiEndIf:
        CompileEndIf(fldname, fldoutstr);
        break;
    default:
        // Not a field: its text, markers included, stays in the document.
        CmSaveBlocItem();
        // Empty: two markers side by side, or a candidate the scanner gave up.
        if (!fldname.empty()) WarnField(testf, WhyNotACall(fldname));
        break;
    }
}

// Adds a warning at the position of the current keyword. Giving variable marks the warning as one
// about an unknown variable, which a declaration found elsewhere in the template may answer.
void TZovRTF::WarnField(const String& testf, String message, const String& variable) {
    TZovFieldWarning& w = FCompile->Warnings.emplace_back();
    w.Position = FScan->KwdPnt;
    w.FieldText = testf;
    w.Message = std::move(message);
    // Stores the index of the warning just appended beside the upper-cased name, the same form in
    // which ProcessUDFArgs stores declared names, so that the two lists can be matched. Removing
    // or reordering warnings would break these indexes.
    if (!variable.empty())
        FCompile->UnknownVars.emplace_back(FCompile->Warnings.size() - 1, UpperCaseAscii(variable));
}

// Checks that a variable or data field names something that exists. Its outcome is a warning or
// nothing: the item is already written, and literals pass unchecked.
void TZovRTF::CheckFieldTarget(int32_t kind, const String& testf, const String& fldname,
                               const TZovRowContent& rc) {
    if (kind == cmiVariable) {
        // A declaration before the field is known only when the compile ends; the host's
        // variables cannot change while it runs.
        if (GetVarNumber(fldname) == 0) WarnField(testf, u"unknown variable " + fldname, fldname);
        return;
    }
    if (kind != cmiDataFieldDot && kind != cmiDataFieldColon) return;
    const int32_t n = CtoN(rc.Dalias);
    if (n < 0 || n >= static_cast<int32_t>(FRunState->DataSets.size())) {
        // The alias is cut from fldname because rc.Dalias is upper-cased, and the message should
        // show the template's spelling.
        String alias = fldname.substr(0, fldname.find(kind == cmiDataFieldColon ? u':' : u'.'));
        WarnField(testf, u"unknown dataset " + alias + u" in " + fldname);
        return;
    }
    // The lookup the execution pass makes, on a probe with what it reads (the alias and the
    // field's name): the item keeps its own.
    TZovRowContent probe;
    probe.Dalias = rc.Dalias;
    probe.Field = rc.Field;
    DefineFieldNumber(probe);
    if (probe.DefinedType != rcdata) WarnField(testf, u"unknown dataset field " + fldname);
}

// Picks the most specific reason why a text did not compile as a call: "f(a" is an unclosed
// parenthesis, "foo(1)" an unknown function if foo is not in the list, and the rest is simply not
// an expression. Brackets inside quotes are not counted, so a bracket in a string constant does
// not upset the depth.
String TZovRTF::WhyNotACall(const String& fldname) const {
    int32_t depth = 0;
    char16_t quote = 0;
    for (char16_t c : fldname) {
        if (quote != 0) {
            // The closing test is given the opening quote, so another kind of quote inside the
            // string does not end it.
            if (RightQuote(quote, c)) quote = 0;
        } else if (LeftQuote(c)) {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        }
    }
    if (depth > 0) return u"unclosed parenthesis in " + fldname;
    const auto open = fldname.find(u'(');
    // open > 0 leaves out a bracketed text such as "(a)", which has no function name to report.
    if (open != String::npos && open > 0 && EndsWith(fldname, u')')) {
        String name = TrimString(fldname.substr(0, open));
        int32_t number = 0;
        if (!GetUDFNumber(UpperCaseAscii(name), number)) {
            return u"unknown function " + name + u" in " + fldname;
        }
    }
    return u"not an expression: " + fldname;
}

// Every block must be closed by now. A scan in its entry or footer part is still an open scan, so
// the three ids share one message; other open blocks are waiting for an endif.
void TZovRTF::CheckEndOfDocument() {
    if (FScs->ScLevel() == 0) return;
    int32_t lng = FScs->CurrentTopScanInfo()->ZovLngId();
    if (lng == zovlngScan || lng == zovlngScanEntry || lng == zovlngScanFooter) {
        throw EIllegalScanUse("Nesting error - endscan expected, but end of document found");
    }
    throw EIllegalIFUse("Endif expected, but end of document found");
}

// Asks whether keyword may follow in the innermost open block. With no block open the answer is
// false, so callers that want a message of their own for that case test it beforehand.
bool TZovRTF::BlockAllowed(int32_t keyword) const {
    const TZovScanInfo* top = FScs->CurrentTopScanInfo();
    return top != nullptr && BlockKeywordAllowed(top->ZovLngId(), keyword);
}

void TZovRTF::NoteBlockBoundary() {
    // Keeps the first boundary and ignores later ones until the field is set back to -1, which
    // stands for none yet.
    if (FScan->LastBoundaryPnt == -1) FScan->LastBoundaryPnt = FScan->KwdPnt;
}

// Compiles the condition of an if, elsif or while. The text includes its keyword, which is looked
// up as a function: "if(a)" is a call of IF with the argument a. The items are the expression's
// begin, the arguments, the call and the expression's end, flagged as managing the report and not
// as document output.
void TZovRTF::WriteCondition(const String& condition, uint16_t scanNum) {
    std::vector<String> args;
    int32_t number = 0;
    if (!ProcessUDFName(condition, args, number)) {
        throw EIllegalFunctionUse(u"Function not found: " + condition);
    }
    TZovRowContent rc;
    ProcessUDFExprBegin(number, condition, String(), rc, TZovFieldFormat());
    CmSaveExprBeginItem(rc, false, true, scanNum);
    ProcessUDFArgs(number, std::move(args), 0, 0, 0);
    CmSaveExprEndItem();
}

// --- if, elsif, else, endif -------------------------------------------------------------

void TZovRTF::CompileIf(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    if (parts.size() > 1) throw EIllegalIFUse(u"Illegal using of \"if\" command: " + fldname);
    String part = parts.empty() ? String() : parts[0];
    if (!EndsWith(part, u')')) throw EIllegalIFUse(u"Illegal using of \"if\" keyword: " + part);
    String condition = TrimString(part);
    // Taken before the condition is written, so that the range noted for a row opener begins with
    // the condition's items and not with the if item.
    const int32_t cmFrom = FCm->Pos;
    WriteCondition(condition, FScs->CurrentScanNum());
    // Pos is the end of the last item and therefore the start of the next one. It must be read
    // after the condition and before the if item, since EnterScan needs the offset of the if item
    // itself.
    int32_t MCmpos = FCm->Pos;
    String MPar = KillParInCell();
    // The block is not entered yet, so its number is the count so far plus one. The condition
    // above was written under the number of the enclosing block.
    CmSaveIfItem(fldoutstr, MPar, static_cast<uint16_t>(FScs->ScCount() + 1), false);
    FScs->EnterScan(MCmpos, FTpl->Pnt, nullptr, false, false, true, condition, zovlngIf);
    NoteBlockBoundary();
    // A nested chain counts its own elsif levels; the outer count waits for its endif.
    FCompile->ElsIfCounts.push_back(FScs->ScElsIfCount());
    FScs->SetScElsIfCount(0);
    NoteRowOpener(cmFrom, fldname, fldoutstr + MPar, false);
}

// Rewrites elsif as an else that holds a new if: the open branch is closed, an else block is
// entered and inside it an elsif block. One level goes and two come, so each elsif leaves the
// stack one level deeper. With if, elsif, elsif the level goes 1, 2, 3 and the count of elsifs is
// 2.
void TZovRTF::CompileElsIf(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    if (parts.size() > 1) throw EIllegalIFUse(u"Illegal using of \"elsif\" command: " + fldname);
    String part = parts.empty() ? String() : parts[0];
    if (!EndsWith(part, u')')) throw EIllegalIFUse(u"Illegal using of \"elsif\" keyword: " + part);
    if (FScs->ScLevel() == 0) {
        throw EIllegalIFUse(u"Error: \"elseif\" must be after \"if\": " + fldname);
    }
    if (!BlockAllowed(zovlngElsIf)) {
        throw EIllegalIFUse(u"Error: \"elseif\" is not expected: " + fldname);
    }
    // Subtracting the elsif levels gives the level of the if that began the chain: in the third
    // branch of a top-level chain, 3 - 2 = 1.
    CheckRowBranch(FScs->ScLevel() - FScs->ScElsIfCount(), fldname, false);
    CmSaveEndIfItem(String(), String(), FScs->CurrentScanNum());
    FScs->ExitScan();
    int32_t MCmpos = FCm->Pos;
    // This item is the generated else. It carries the field's out-text, while the paragraph text
    // goes to the inner if item below.
    CmSaveIfItem(fldoutstr, String(), static_cast<uint16_t>(FScs->ScCount() + 1), true);
    FScs->EnterScan(MCmpos, FTpl->Pnt, nullptr, false, false, true, String(), zovlngElse);
    String condition = TrimString(part);
    // Written after the else block is entered, so the condition lies inside that branch and
    // carries its scan number.
    WriteCondition(condition, FScs->CurrentScanNum());
    // Read again because the condition's items have moved the end of the stream since the else
    // item.
    MCmpos = FCm->Pos;
    String MPar = KillPar();
    CmSaveIfItem(String(), MPar, static_cast<uint16_t>(FScs->ScCount() + 1), false);
    FScs->EnterScan(MCmpos, FTpl->Pnt, nullptr, false, false, true, condition, zovlngElsIf);
    FScs->SetScElsIfCount(static_cast<uint16_t>(FScs->ScElsIfCount() + 1));
    NoteBlockBoundary();
}

// Swaps the open branch for an else block. One level is left and one entered, so the elsif count
// stays right for the endif to come.
void TZovRTF::CompileElse(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    if (parts.size() > 1) throw EIllegalIFUse(u"Illegal using of \"Else\" command: " + fldname);
    if (FScs->ScLevel() == 0) {
        throw EIllegalIFUse(u"Error: \"else\" must be after \"if\": " + fldname);
    }
    if (!BlockAllowed(zovlngElse)) {
        throw EIllegalIFUse(u"Error: \"else\" is not expected: " + fldname);
    }
    CheckRowBranch(FScs->ScLevel() - FScs->ScElsIfCount(), fldname, false);
    String MPar = KillPar();
    // The field's texts go with the item that closes the previous branch; the else item that
    // follows has none.
    CmSaveEndIfItem(fldoutstr, MPar, FScs->CurrentScanNum());
    FScs->ExitScan();
    int32_t MCmpos = FCm->Pos;
    CmSaveIfItem(String(), String(), static_cast<uint16_t>(FScs->ScCount() + 1), true);
    FScs->EnterScan(MCmpos, FTpl->Pnt, nullptr, false, false, true, String(), zovlngElse);
}

// Closes a whole if chain: one generated endif for each elsif, then the one the template wrote.
// After if, elsif, elsif the loop leaves two levels and the last ExitScan the third, which brings
// the level back to where the if found it.
void TZovRTF::CompileEndIf(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    if (parts.size() > 1) throw EIllegalIFUse(u"Illegal using of \"endif\" command: " + fldname);
    if (FScs->ScLevel() == 0) {
        throw EIllegalIFUse(u"Error: \"endif\" must be after \"if\": " + fldname);
    }
    if (!BlockAllowed(zovlngEndIf)) {
        throw EIllegalIFUse(u"Error: \"endif\" is not expected: " + fldname);
    }
    // Has to be asked before the loop, while the level and the elsif count still describe the
    // complete chain.
    const bool rowEnd = EndsRowBlock(FScs->ScLevel() - FScs->ScElsIfCount(), fldname, false);
    // Set before the generated endif items, so that a row closer's range covers them too.
    const int32_t cmFrom = FCm->Pos;
    for (uint16_t i = 0, n = FScs->ScElsIfCount(); i < n; ++i) {
        // The number is read anew on each round, because ExitScan changes which block is current.
        CmSaveEndIfItem(String(), String(), FScs->CurrentScanNum());
        FScs->ExitScan();
    }
    String sout = fldoutstr;
    String MPar = rowEnd ? KillParInCell() : KillPar();
    // The texts are passed as local copies ahead of the write, so the endif item takes whatever
    // this call leaves in them.
    if (rowEnd) HoldRowCloserTexts(cmFrom, sout, MPar);
    CmSaveEndIfItem(sout, MPar, FScs->CurrentScanNum());
    FScs->ExitScan();
    // Takes back the count that CompileIf pushed for the enclosing chain. If an if stands inside
    // the first elsif of another, 1 was pushed, and it must return here or the outer endif would
    // close one level too few.
    uint16_t outer = 0;
    if (!FCompile->ElsIfCounts.empty()) {
        outer = FCompile->ElsIfCounts.back();
        FCompile->ElsIfCounts.pop_back();
    }
    FScs->SetScElsIfCount(outer);
}

// --- scan, scanentry, scanfooter, endscan ------------------------------------------------

void TZovRTF::CompileScan(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    String part = parts.empty() ? String() : parts[0];
    if (!EndsWith(part, u')')) throw EIllegalScanUse(u"Illegal using of \"scan\" keyword: " + part);
    auto open = part.find(u'(');
    // The text between the first bracket and the last character: in "scan(cust)" open is 4 and the
    // size 10, so 10 - 4 - 2 = 4 characters from index 5 give cust.
    String alias = TrimString(part.substr(open + 1, part.size() - open - 2));
    TZovDataSet* ds = nullptr;
    if (!alias.empty()) {
        int32_t n = CtoN(UpperCaseAscii(alias));
        if (n < 0 || n >= static_cast<int32_t>(FRunState->DataSets.size())) {
            throw EIllegalScanUse(u"Scan Alias not found: " + alias);
        }
        ds = FRunState->DataSets[static_cast<size_t>(n)];
    }
    bool page = false, noEof = false, isWhile = false;
    String whileText;
    std::vector<String> functions;
    for (size_t i = 1; i < parts.size(); ++i) {
        String trimmed = TrimString(parts[i]);
        String option = LowerCaseAscii(trimmed);
        if (option == u"page") {
            page = true;
        } else if (option == u"noeof") {
            // A while option needs something between its brackets: "while(a)" is 8 characters
            // long, the shortest that passes.
            noEof = true;
        } else if (option.size() >= 8 && StartsWith(option, u"while(") && EndsWith(option, u')')) {
            if (isWhile) {
                throw EIllegalScanUse(
                    u"More than one \"while\" function is not allowed in command " + fldname);
            }
            isWhile = true;
            whileText = trimmed;
        } else {
            functions.push_back(parts[i]);
        }
    }
    const int32_t cmFrom = FCm->Pos;
    if (isWhile) WriteCondition(whileText, FScs->CurrentScanNum());
    int32_t MCmpos = FCm->Pos;
    String MPar = KillParInCell();
    // An empty alias is accepted above, so this is where a scan with nothing to drive it is
    // refused.
    if (ds == nullptr && !isWhile) {
        throw EIllegalScanUse(
            u"Either \"scan\" with DataSet or \"while\" function must be present in command " +
            fldname);
    }
    auto number = static_cast<uint16_t>(FScs->ScCount() + 1);
    // With both a dataset and a while the scan is written as a while scan. Neither kind of item
    // names the dataset; it is handed over through EnterScan.
    if (isWhile) {
        CmSaveScanWhileItem(fldoutstr, MPar, number);
    } else {
        CmSaveScanItem(fldoutstr, MPar, number);
    }
    FScs->EnterScan(MCmpos, FTpl->Pnt, ds, page, noEof, isWhile, whileText, zovlngScan);
    NoteBlockBoundary();
    // Comes after EnterScan so that the functions carry the number of the new scan and not that of
    // the enclosing block.
    CompileScanFunctions(fldname, functions);
    NoteRowOpener(cmFrom, fldname, fldoutstr + MPar, true);
}

// Marks the entry part of the scan already open; no level is added. The tests for an existing
// entry or footer come before the general one because their messages say more.
void TZovRTF::CompileScanEntry(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    const TZovScanInfo* top = FScs->CurrentTopScanInfo();
    if (top == nullptr) throw EIllegalScanUse(u"Error: Scanentry must be after scan: " + fldname);
    if (top->IsEntry()) {
        throw EIllegalScanUse(u"Error: Scanentry already exists for scan block: " + fldname);
    }
    if (top->IsFooter()) {
        throw EIllegalScanUse(u"Error: Scanentry not allowed after scanfooter: " + fldname);
    }
    if (!BlockAllowed(zovlngScanEntry)) {
        throw EIllegalScanUse(u"Error: Scanentry is not expected: " + fldname);
    }
    CheckRowBranch(FScs->ScLevel(), fldname, true);
    String MPar = KillPar();
    // The offset of the entry item, to which SetScanEntry ties the block; it must be read before
    // that item is written.
    int32_t MCmpos = FCm->Pos;
    CmSaveScanEntryItem(fldoutstr, MPar, FScs->CurrentScanNum());
    FScs->SetScanEntry(MCmpos, FTpl->Pnt);
    // Skips the keyword itself. The min keeps the start within range when the split gave no parts.
    CompileScanFunctions(fldname, {parts.begin() + std::min<size_t>(1, parts.size()), parts.end()});
}

// Ends the repeated part of a scan: the step item, followed for a while scan by its condition once
// more. It is written once per scan, by scanfooter if there is one and by endscan otherwise.
void TZovRTF::WriteScanStep() {
    const TZovScanInfo* top = FScs->CurrentTopScanInfo();
    CmSaveScanSkipItem(FScs->CurrentScanNum());
    // WriteCondition parses the stored while text again and names it when it fails.
    if (top->IsWhile()) WriteCondition(top->WhileString(), FScs->CurrentScanNum());
}

// Puts the functions and the step before the footer item, so the footer lies behind the repeated
// part of the scan. Like scanentry it changes the state of the open block and adds no level.
void TZovRTF::CompileScanFooter(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    const TZovScanInfo* top = FScs->CurrentTopScanInfo();
    if (top == nullptr) throw EIllegalScanUse(u"Error: Scanfooter must be after Scan: " + fldname);
    if (top->IsFooter()) {
        throw EIllegalScanUse(u"Error: Scanfooter already exists for scan block: " + fldname);
    }
    if (!BlockAllowed(zovlngScanFooter)) {
        throw EIllegalScanUse(u"Error: Scanfooter is not expected: " + fldname);
    }
    CheckRowBranch(FScs->ScLevel(), fldname, true);
    CompileScanFunctions(fldname, {parts.begin() + std::min<size_t>(1, parts.size()), parts.end()});
    WriteScanStep();
    String MPar = KillPar();
    int32_t MCmpos = FCm->Pos;
    CmSaveScanFooterItem(fldoutstr, MPar, FScs->CurrentScanNum());
    FScs->SetScanFooter(MCmpos, FTpl->Pnt);
}

void TZovRTF::CompileEndScan(const String& fldname, const String& fldoutstr) {
    std::vector<String> parts;
    SplitArgs(fldname, parts);
    const TZovScanInfo* top = FScs->CurrentTopScanInfo();
    if (top == nullptr) throw EIllegalScanUse(u"Error: Endscan must be after scan: " + fldname);
    if (!BlockAllowed(zovlngEndScan)) {
        throw EIllegalScanUse(u"Error: Endscan is not expected: " + fldname);
    }
    // Asked before ExitScan, while the current level is still that of the scan being closed.
    const bool rowEnd = EndsRowBlock(FScs->ScLevel(), fldname, true);
    const int32_t cmFrom = FCm->Pos;
    CompileScanFunctions(fldname, {parts.begin() + std::min<size_t>(1, parts.size()), parts.end()});
    // A footer has written the step already; a second one here would advance the scan twice in a
    // round.
    if (!top->IsFooter()) WriteScanStep();
    String sout = fldoutstr;
    String MPar = rowEnd ? KillParInCell() : KillPar();
    if (rowEnd) HoldRowCloserTexts(cmFrom, sout, MPar);
    CmSaveEndScanItem(sout, MPar, FScs->CurrentScanNum());
    FScs->ExitScan();
}

// Compiles the functions listed in a scan command. Each must be a plain call with no format
// function, so "f(x) + 1" is refused as an expression. Their expressions are flagged neither as
// document output nor as managing the report.
void TZovRTF::CompileScanFunctions(const String& fldname, const std::vector<String>& parts) {
    for (const String& raw : parts) {
        String part = TrimString(raw);
        // fldnum and the calls after it work on this copy; part keeps the template's spelling for
        // the messages.
        String text = part;
        TZovFieldFormat fmt;
        if (fldnum(text, fmt) != zovkindFunction) {
            throw EIllegalScanUse(u"Cannot process expression " + part + u" in scan command " +
                                  fldname);
        }
        if (fmt.fmtnumber != 0) {
            throw EIllegalScanUse(u"Format function " + part + u" not allowed in scan command " +
                                  fldname);
        }
        std::vector<String> args;
        int32_t number = 0;
        if (!ProcessUDFName(text, args, number)) {
            throw EIllegalFunctionUse(u"Function not found: " + part);
        }
        auto illegal = [&](const String& arg, std::u16string_view why) {
            return EIllegalFunctionUse(u"Illegal function use: " + arg + String(why) + text);
        };
        // The kind of an argument, and whether it carried a format function.
        auto classify = [&](const String& arg, bool& formatted) {
            // Classified on a copy, because fldnum rewrites its argument and args is still to be
            // compiled by ProcessUDFArgs.
            String a = arg;
            TZovFieldFormat f;
            int32_t k = fldnum(a, f);
            formatted = f.fmtnumber != 0;
            return k;
        };
        static constexpr std::u16string_view kNoFormat =
            u" - format function not allowed in scan command in expression ";
        if (number == zovfnVAR) {
            for (const String& arg : args) {
                bool formatted = false;
                int32_t k = classify(arg, formatted);
                if (formatted) throw illegal(arg, kNoFormat);
                if (k != cmiVariable) {
                    throw illegal(arg, u" - report variable expected as argument in expression ");
                }
            }
        } else if (number == zovfnSUM || number == zovfnCTN || number == zovfnCTS) {
            bool formatted = false;
            // Indexing the first two arguments relies on the minimum count that ProcessUDFName
            // enforces from the function list, which has to be at least 2 for these functions.
            int32_t k = classify(args[0], formatted);
            if (formatted) throw illegal(args[0], kNoFormat);
            if (k != cmiDataFieldColon && k != cmiDataFieldDot && k != cmiVariable &&
                k != zovkindFunction) {
                throw illegal(
                    args[0],
                    u" - datafield, variable or UDF expected as first argument in expression ");
            }
            k = classify(args[1], formatted);
            if (formatted) throw illegal(args[1], kNoFormat);
            if (k != cmiVariable) {
                throw illegal(args[1],
                              u" - report variable expected as second argument in expression ");
            }
            if (args.size() > 2 && UpperCaseAscii(TrimString(args[2])) != u"NORESET") {
                throw illegal(args[2], u" - symbol \")\" or keyword \"NORESET\" expected as third "
                                       u"argument in expression ");
            }
        }
        TZovRowContent rc;
        ProcessUDFExprBegin(number, part, String(), rc, TZovFieldFormat());
        CmSaveExprBeginItem(rc, false, false, FScs->CurrentScanNum());
        ProcessUDFArgs(number, std::move(args), 0, 0, 0);
        CmSaveExprEndItem();
    }
}

// --- function calls and expressions -------------------------------------------------------

bool TZovRTF::GetUDFNumber(const String& s, int32_t& udfnumber) const {
    auto n = FindFunctionNumber(FUDFList, s);
    udfnumber = n.value_or(0);
    return n.has_value();
}

// A format number of 0 means no format and fits everything. Otherwise the number indexes the
// format table, whose entry lists the result types that the format accepts.
bool TZovRTF::CheckUdfFormat(int32_t udfnumber, const TZovFieldFormat& infmtvar) const {
    if (infmtvar.fmtnumber == 0) return true;
    return ZovBaseFormatsArr[static_cast<size_t>(infmtvar.fmtnumber)].argtype.Contains(
        FunctionResultType(FUDFList, udfnumber));
}

// Splits a call into its function number and argument texts. False means that the text is not a
// call of a known function, which callers may turn into a warning; a known function with
// unbalanced brackets or a wrong number of arguments throws.
bool TZovRTF::ProcessUDFName(const String& fname, std::vector<String>& udfargs,
                             int32_t& udfnumber) {
    udfargs.clear();
    const String& s = fname;
    const std::u16string_view view = s;
    size_t n = s.size();
    String& name = FCompile->CallName;
    name.clear();
    std::u16string_view argText;
    // A list in brackets without a name is looked up under the empty name, which is what name
    // holds after the clear.
    if (n > 2 && s.front() == u'(' && s.back() == u')') {
        argText = view.substr(1, n - 2);
    } else {
        if (n == 0 || s.back() != u')') return false;
        auto p = s.find(u'(');
        if (p == String::npos || p >= n - 1) return false;
        name = TrimView(view.substr(0, p));
        UpperCaseAsciiInPlace(name);
        // For "sum(a,b)" n is 8 and p is 3, so 8 - 3 - 2 = 3 characters from index 4 give "a,b".
        argText = view.substr(p + 1, n - p - 2);
    }
    if (!GetUDFNumber(name, udfnumber)) return false;
    if (!SplitArgs(argText, udfargs)) {
        throw EIllegalFunctionUse(u"Brackets balance violation in function " + s);
    }
    auto count = static_cast<int32_t>(udfargs.size());
    if (count < FunctionArgMin(FUDFList, udfnumber)) {
        throw EIllegalFunctionUse(u"Illegal function use: " + s +
                                  u" - number of arguments is less than minimum required");
    }
    if (count > FunctionArgMax(FUDFList, udfnumber)) {
        throw EIllegalFunctionUse(u"Illegal function use: " + s +
                                  u" - number of arguments is more than maximum allowed");
    }
    return true;
}

// Compiles a call that stands in the document by itself. When it is not a known call, an item is
// still written in its place: the out-text alone if missed fields are to be cleared, otherwise a
// block item that leaves the field's text in the document.
bool TZovRTF::ProcessUDF(const String& infldname, const String& inishexpr,
                         const String& infldoutstr, const TZovFieldFormat& infmtvar) {
    std::vector<String> args;
    int32_t number = 0;
    if (!ProcessUDFName(infldname, args, number)) {
        if (FOptions.Contains(eoClearMissedFields)) {
            CmSaveRawItem(infldoutstr);
        } else {
            CmSaveBlocItem();
        }
        return false;
    }
    if (!CheckUdfFormat(number, infmtvar)) {
        throw EIllegalFunctionUse(
            u"Format function " +
            String(ZovBaseFormatsArr[static_cast<size_t>(infmtvar.fmtnumber)].name) +
            u" doesn't conform to it's expression: " + infldname);
    }
    TZovRowContent& rc = FCompile->Row;
    ProcessUDFExprBegin(number, inishexpr, infldoutstr, rc, infmtvar);
    // Must be written before ProcessUDFArgs runs, as that reuses the same FCompile->Row for the
    // arguments and overwrites rc.
    CmSaveExprBeginItem(rc, true, false, FScs->CurrentScanNum());
    ProcessUDFArgs(number, std::move(args), 0, 0, 0);
    CmSaveExprEndItem();
    return true;
}

// Fills the record for the start of an expression and writes nothing. The function number is known
// already, so the record is marked as defined at once, with no lookup left to make.
void TZovRTF::ProcessUDFExprBegin(int32_t udfnumber, const String& fname, const String& fldoutstr,
                                  TZovRowContent& rc, const TZovFieldFormat& fmt) {
    ClearRowContent(rc);
    rc.Field = fname;
    rc.NField = udfnumber;
    rc.sout = fldoutstr;
    rc.fmt = fmt;
    rc.ftype = rcdata;
    rc.DefinedType = rcdata;
    rc.Defined = true;
}

// Writes the arguments before the call that uses them, recursing into nested calls: f(a, g(b))
// gives a, b, the call of g, the call of f. The last three parameters describe the enclosing call
// and end up in this call's item; they are 0 for an outermost call. For g they name f and the
// zero-based argument 1.
void TZovRTF::ProcessUDFArgs(int32_t udfnumber, std::vector<String> udfargs, int32_t iifnumber,
                             int32_t MainUdfNumber, int32_t MainArgNumber) {
    // Each IIF takes a fresh number, and calls that are direct arguments of it receive that
    // number. In iif(a, f(g(b)), c) the call of f carries it, while g, an argument of f, gets 0.
    int32_t iif = udfnumber == zovfnIIF ? ++FCompile->IifNumber : 0;
    for (size_t p = 0; p < udfargs.size(); ++p) {
        // Each level of a nested call holds only the arguments it has still to compile: a
        // long chain of operators would otherwise hold its text once per level.
        String text = std::move(udfargs[p]);
        TZovFieldFormat fmt;
        int32_t kind = fldnum(text, fmt);
        // A format belongs to the field as a whole, so it is refused at every depth inside a call.
        if (fmt.fmtnumber != 0) {
            throw EIllegalFunctionUse(
                u"Illegal function use: expression " + text + u" has format function " +
                String(ZovBaseFormatsArr[static_cast<size_t>(fmt.fmtnumber)].name) +
                u", which is not allowed within another expression");
        }
        auto position = static_cast<int32_t>(p);
        switch (kind) {
        case cmiVariable:
        case cmiNumber:
        case cmiString:
        case cmiBoolean:
        case cmiDate:
        case cmiDataFieldDot:
        case cmiDataFieldColon: {
            TZovRowContent& rc = FCompile->Row;
            FillRowContent(kind, text, text, String(), fmt, rc);
            CmSaveField(kind, rc);
            // The upper-cased name and the position of the current keyword are kept for matching
            // against the unknown-variable warnings, which may have been given before this
            // declaration was reached.
            if (kind == cmiVariable && DeclaresVariable(udfnumber, p)) {
                FCompile->DeclaredVars.emplace_back(UpperCaseAscii(text), FScan->KwdPnt);
            }
            break;
        }
        case zovkindFunction:
        case zovkindExpression: {
            std::vector<String> args;
            int32_t number = 0;
            const bool found =
                kind == zovkindFunction
                    ? ProcessUDFName(text, args, number)
                    : ProcessUDFName(
                          ConvertExpression(text, FOptions.Contains(eoDotAsColon), QuoteTests()),
                          args, number);
            if (!found) throw EIllegalFunctionUse(u"Function not found: " + text);
            // Swapping with an empty string gives the buffer back before the recursion, where
            // clear() could keep it allocated.
            String().swap(text);
            ProcessUDFArgs(number, std::move(args), iif, udfnumber, position);
            break;
        }
        default:
            throw EIllegalFunctionUse(u"Cannot use " +
                                      (text.empty() ? String(u"empty string") : text) +
                                      u" as argument for another expression");
        }
        // Puts a marker call behind each of the first three arguments: iif(t, x, y) gives t, test,
        // x, true, y, false and then the call of IIF. The limit also keeps the index inside
        // markers.
        if (udfnumber == zovfnIIF && p < 3) {
            static constexpr int32_t markers[] = {zovfnSYS_IIF_TEST, zovfnSYS_IIF_TRUE,
                                                  zovfnSYS_IIF_FALSE};
            CmSaveExecuteUDFItem(markers[p], 1, iif, position, zovfnIIF);
        }
    }
    // The texts have been moved out, but the vector still has its elements, so its size is still
    // the number of arguments.
    CmSaveExecuteUDFItem(udfnumber, static_cast<int32_t>(udfargs.size()), iifnumber, MainArgNumber,
                         MainUdfNumber);
}

} // namespace zov
