/*
 * Exercises report variables, which are kept as a list of "name=value" rows with a data type
 * beside each row. Values enter through the CreateVar overloads or as raw rows, are read and
 * written by row number or through the accessor that VarByName returns, and leave through FreeVar
 * and ClearVars. The report's numbers count from 1 with 0 for not found, while the list itself
 * counts from 0 with -1 for not found. The last part covers the binary block that stores the types
 * apart from the texts, so rows must be loaded before their block is read.
 */
#include <zovrtf/stream.h>
#include <zovrtf/variables.h>

#include "platform/date_time.h"
#include "values/values_test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <concepts>
#include <limits>

namespace zov {
namespace {

using test::ExpectRaises;
using test::TVariablesTest;

// The type codes in the expected entries are 0 for string, 1 for number, 2 for boolean, 3 for
// date-time and -1 for unknown. The entries keep row order, so a comparison also catches a row
// that moved.
class ReportVariables : public TVariablesTest {
protected:
    /// The rows as "text:code" entries, for whole-list comparisons.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const auto& row : Report().VarList().Rows())
            out.push_back(ToUtf8(row.Text) + ":" + std::to_string(DataType2Int(row.DataType)));
        return out;
    }
    using Lines = std::vector<std::string>;
};

// Literals must reach the overload of their own kind: a char or char16_t pointer would
// otherwise convert to bool ahead of any string type.
template <class N, class V>
concept CanCreate = requires(TZovRTF& r, N n, V v) {
    // The requirement fails both when no overload fits and when several fit equally well, so a
    // false result means that such a call does not compile.
    r.CreateVar(n, v);
};
// An unsigned 64-bit value is refused at compile time instead of being turned silently into a
// signed or floating one.
static_assert(!CanCreate<const char16_t*, unsigned long long>);
static_assert(CanCreate<const char*, int>);

TEST_F(ReportVariables, CreateVarOverloads) {
    // Hours, minutes, seconds and milliseconds all differ, so a swapped or dropped part would show
    // in the stored text.
    const TDateTime at = ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(13, 4, 5, 6));
    Report().CreateVar(u"b", true);
    Report().CreateVar(u"s", u"text");
    Report().CreateVar(u"s2", String(u"1.5"));
    Report().CreateVar(u"d", 1.5);
    Report().CreateVar(u"e", 1.0L / 3);
    Report().CreateVar(u"f", 2.5F);
    Report().CreateVar(u"i", 7);
    Report().CreateVar(u"big", std::numeric_limits<int64_t>::max());
    // The last argument asks for the date alone: true stores {2024-03-05}, false also stores the
    // time down to the millisecond. Both rows get the date-time type.
    Report().CreateVar(u"day", at, true);
    Report().CreateVar(u"moment", at, false);
    Report().CreateVar("u8b", false);
    Report().CreateVar("u8s", "gr\xC3\xBC\xC3\x9F");
    Report().CreateVar("u8d", 1E20);
    Report().CreateVar("u8e", -0.5L);
    Report().CreateVar("u8i", -3);
    Report().CreateVar("u8day", at, true);
    // The type follows the argument and not the look of the text: s2 holds 1.5 but stays a string.
    // Floating values are written with up to 15 significant digits, and the largest 64-bit integer
    // keeps all 19.
    EXPECT_EQ(Rows(), (Lines{"b=True:2", "s=text:0", "s2=1.5:0", "d=1.5:1", "e=0.333333333333333:1",
                             "f=2.5:1", "i=7:1", "big=9223372036854775807:1", "day={2024-03-05}:3",
                             "moment={2024-03-05,13:04:05:006}:3", "u8b=False:2",
                             "u8s=gr\xC3\xBC\xC3\x9F:0", "u8d=1E20:1", "u8e=-0.5:1", "u8i=-3:1",
                             "u8day={2024-03-05}:3"}));
}

TEST_F(ReportVariables, CreateVarUsesTheReportsBooleanTexts) {
    Report().SetTrueValue(u"Ja");
    Report().SetFalseValue(u"Nein");
    Report().CreateVar(u"t", true);
    Report().CreateVar(u"f", false);
    // With both texts set to Ja, a stored Ja could not be told apart as true or false, so the
    // false value is written as the default False. The row f, made earlier, keeps Nein because the
    // text is fixed when the row is created.
    Report().SetFalseValue(u"Ja");
    Report().CreateVar(u"same", false);
    EXPECT_EQ(Rows(), (Lines{"t=Ja:2", "f=Nein:2", "same=False:2"}));
}

TEST_F(ReportVariables, CreateVarRefusesAnExistingName) {
    Report().CreateVar(u"Total", 1.5);
    // The name clash ignores letter case, and the message repeats the caller's spelling, not that
    // of the existing row.
    ExpectRaises<EIOError>([&] { Report().CreateVar(u"TOTAL", u"x"); },
                           u"Can't add report variable TOTAL - variable already exists");
    ExpectRaises<EIOError>([&] { Report().CreateVar("total", true); },
                           u"Can't add report variable total - variable already exists");
    EXPECT_EQ(Rows(), (Lines{"Total=1.5:1"}));
    // The check uses the name as given, the row the trimmed name.
    Report().CreateVar(u" Total ", 2.0);
    EXPECT_EQ(Rows(), (Lines{"Total=1.5:1", "Total=2:1"}));
    // Two rows are now called Total. A lookup stops at the first one, so it reads 1.5 and the row
    // holding 2 is hidden behind it.
    EXPECT_EQ(Report().VarByName(u"total").AsFloat(), 1.5L);
    ExpectRaises<EIOError>([&] { Report().CreateVar(u"Total", 3.0); },
                           u"Can't add report variable Total - variable already exists");
}

TEST_F(ReportVariables, NamesIgnoreLetterCaseAndTheAccessorRenamesTheRow) {
    Report().CreateVar(u"Total", 1.5);
    EXPECT_EQ(Report().VarByName(u"TOTAL").AsFloat(), 1.5L);
    // Writing through the accessor rebuilds the whole row from the accessor's name, so the
    // spelling used for the lookup replaces the old one. The type changes as well, from number to
    // string.
    Report().VarByName("total").SetAsString(u"x");
    EXPECT_EQ(Rows(), (Lines{"total=x:0"}));
}

TEST_F(ReportVariables, VarByNameReturnsOneSharedAccessor) {
    Report().CreateVar(u"a", u"1");
    Report().CreateVar(u"b", u"2");
    // Both references point at one object. Code that needs two variables at once must take the
    // first value out before asking for the second.
    TZovReportVariable& first = Report().VarByName(u"a");
    TZovReportVariable& second = Report().VarByName("b");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.AsString(), u"2"); // re-targeted by the second call
    EXPECT_FALSE(first.Local());
    // Nothing is checked until the accessor is used.
    TZovReportVariable& missing = Report().VarByName(u"missing");
    EXPECT_EQ(missing.Name(), u"missing");
}

TEST_F(ReportVariables, CommaLocaleStoresDotsAndShowsCommas) {
    UseSettings(test::CommaSettings());
    Report().CreateVar(u"x", 2.5);
    // GetVarByNumber gives the stored text, which has a dot in any locale. AsString on the
    // accessor gives the display form with the comma, so the two must not be mixed when a text is
    // written back.
    EXPECT_EQ(Report().GetVarByNumber(1), u"2.5");
    EXPECT_EQ(Report().VarByName(u"x").AsString(), u"2,5");
    EXPECT_EQ(Report().VarByName(u"x").AsFloat(), 2.5L);
    Report().VarByName(u"x").SetAsFloat(-1234.125L);
    EXPECT_EQ(Report().GetVarByNumber(1), u"-1234.125");
}

TEST_F(ReportVariables, NumbersReadBackAfterTheProcessLocaleChanges) {
    // The report keeps the separator it saw at construction; the stored text must still read
    // back as the same number when the process-wide settings change afterwards.
    for (bool commaFirst : {false, true}) {
        SCOPED_TRACE(commaFirst ? "comma, then dot" : "dot, then comma");
        UseSettings(commaFirst ? test::CommaSettings() : test::DotSettings());
        // This has to follow UseSettings: the report is set up under one separator first, and then
        // the process-wide one changes beneath it. Running both directions catches code that
        // happens to work for the dot alone.
        SetDefaultFormatSettings(commaFirst ? test::DotSettings() : test::CommaSettings());
        Report().CreateVar(u"x", 2.5);
        EXPECT_EQ(Report().GetVarByNumber(1), u"2.5");
        EXPECT_EQ(Report().VarByName(u"x").AsFloat(), 2.5L);
        Report().VarByName(u"x").SetAsFloat(0.75L);
        EXPECT_EQ(Report().GetVarByNumber(1), u"0.75");
        EXPECT_EQ(Report().VarByName(u"x").AsFloat(), 0.75L);
    }
}

TEST_F(ReportVariables, LookupSkipsRowsWithoutName) {
    for (auto row : {u"=x", u"noequals", u"a=1", u"A=2", u" a=3", u"b==4", u"c="})
        AddRow(row, zovdtString);
    struct TCase {
        std::u16string_view ident;
        int32_t number;
        std::u16string_view value;
    };
    // Blanks count in a lookup, so " a" finds row 5 and not row 3. The value starts after the
    // first equals sign, which gives "=4" for "b==4", and "c=" is found although its value is
    // empty.
    const TCase cases[] = {
        {u"a", 3, u"1"}, {u"A", 3, u"1"},       {u" a", 5, u"3"}, {u"B", 6, u"=4"},
        {u"c", 7, u""},  {u"noequals", 0, u""}, {u"", 0, u""},    {u"x", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.ident));
        EXPECT_EQ(Report().GetVarNumber(c.ident), c.number);
        EXPECT_EQ(Report().GetVarNumber(ToUtf8(c.ident)), c.number);
        // Number 0 means not found and is not a valid row number, so reading a value with it would
        // raise.
        if (c.number > 0) {
            EXPECT_EQ(Report().GetVarByNumber(c.number), c.value);
        }
    }
    EXPECT_EQ(Report().GetVarByNumber(1), u""); // "=" first: no value
    EXPECT_EQ(Report().GetVarByNumber(2), u""); // no "=": no value
    EXPECT_EQ(Report().GetVarTypeByNumber(2), zovdtString);
    // There are seven rows, so number 8 is one too many. The message shows the list index, which
    // is the number less one: 7 here, and -1 for number 0 below.
    ExpectRaises<EListError>([&] { (void)Report().GetVarByNumber(8); },
                             u"List index out of bounds (7)");
    ExpectRaises<EListError>([&] { (void)Report().GetVarTypeByNumber(0); },
                             u"List index out of bounds (-1)");
}

TEST_F(ReportVariables, NamesFromUtf8FoldOnlyAsciiLetters) {
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one of them.
    Report().CreateVar("Gr\xC3\xB6\xC3\x9F"
                       "e",
                       3); // "Größe"
    // G, R and E fold to lower case while the ö must match exactly. The capital Ö further down
    // therefore finds no row.
    EXPECT_EQ(Report().GetVarNumber(u"GR\u00F6\u00DFE"), 1);
    EXPECT_EQ(Report().GetVarNumber("gr\xC3\xB6\xC3\x9F"
                                    "e"),
              1);
    EXPECT_EQ(Report().GetVarNumber(u"GR\u00D6\u00DFE"), 0); // no case folding beyond ASCII
    EXPECT_EQ(Report()
                  .VarByName("GR\xC3\xB6\xC3\x9F"
                             "E")
                  .AsInteger(),
              3);
    // The name and the new value are both UTF-8. The write turns the number 3 into a euro sign,
    // which is then read back under another spelling of the name.
    Report()
        .VarByName("gr\xC3\xB6\xC3\x9F"
                   "e")
        .SetAsString("\xE2\x82\xAC");
    EXPECT_EQ(Report().VarByName(u"GR\u00F6\u00DFE").AsStringUtf8(), "\xE2\x82\xAC");
    Report().FreeVar("gr\xC3\xB6\xC3\x9F"
                     "e");
    EXPECT_EQ(Report().VarList().Count(), 0);
}

// A name is what stands before a row's first "=": the first row of that name is found, in
// any ASCII case; a row starting with "=" has no name, and a name with "=" in it finds none.
TEST(VarList, IndexOfNameFindsTheFirstRowOfThatName) {
    TZovVarList list;
    for (const char16_t* row : {u"=x", u"Total=1", u"a=b=c", u"TOTAL=2", u"Tot", u"Totals=3"})
        list.Add(row, zovdtString);
    // "Tot" stands in a row without an equals sign, so it names nothing, and "total" must not
    // match "Totals" as a mere prefix. "a=b" fails because the name of "a=b=c" ends at its first
    // equals sign.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"total", 1}, {u"TOTAL", 1},  {u"a", 2},  {u"a=b", -1}, {u"", -1},
        {u"Tot", -1},  {u"Totals", 5}, {u"x", -1}, {u"=x", -1},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(list.IndexOfName(name), index) << ToUtf8(name);
}

// Lookups are remembered: after every change of the rows a name must find what a search of
// the rows finds, also for names looked up before the change.
TEST(VarList, LookupsFollowEveryChangeOfTheRows) {
    TZovVarList list;
    // A plain scan that serves as the reference. The size test comes first so that the character
    // after the name exists before it is read. It suits names that are not empty and hold no
    // equals sign, as the four below are.
    auto search = [&](std::u16string_view name) {
        for (int32_t i = 0; i < list.Count(); ++i) {
            std::u16string_view text = list.Strings(i);
            if (text.size() > name.size() && text[name.size()] == u'=' &&
                UpperCaseAscii(text.substr(0, name.size())) == UpperCaseAscii(name))
                return i;
        }
        return -1;
    };
    // As many names as are remembered, so that they are found again.
    const std::u16string_view names[] = {u"a", u"B", u"c", u"x"};
    auto expectAll = [&](const char* step) {
        // The first round may have to search and the second can answer from what was remembered;
        // both must agree with the scan.
        for (int round = 0; round < 2; ++round) {
            for (std::u16string_view name : names)
                EXPECT_EQ(list.IndexOfName(name), search(name)) << step << " " << ToUtf8(name);
        }
    };
    // The steps build on each other, so their order matters. Inserting "A=4" in front moves the
    // first a from index 2 to 0, and deleting it moves it back to 2. Renaming row 0 to x makes c
    // vanish, and writing a over B at index 1 makes a second a row the first one.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"add", [&] { list.Add(u"b=1"); }},
        {"add another", [&] { list.Add(u"a=2"); }},
        {"insert before", [&] { list.Insert(0, u"c=3"); }},
        {"insert a second a", [&] { list.Insert(0, u"A=4"); }},
        {"delete", [&] { list.Delete(0); }},
        {"rename by text", [&] { list.SetStrings(0, u"x=5"); }},
        {"number, same name", [&] { list.SetNumber(1, u"B", 1.5L); }},
        {"number, new name", [&] { list.SetNumber(1, u"a", 2.5L); }},
        {"integer, new name", [&] { list.SetInteger(2, u"c", 7); }},
        {"copy", [&] { list = TZovVarList(list); }},
        {"clear", [&] { list.Clear(); }},
        {"add after clear", [&] { list.Add(u"X=6"); }},
    };
    // Looking the names up in an empty list first means that failed lookups, too, must be dropped
    // once a row of that name is added.
    expectAll("empty");
    for (const auto& [step, change] : steps) {
        change();
        expectAll(step);
    }
}

TEST(VarList, RowOperations) {
    TZovVarList list;
    list.Add(u"a=1", zovdtNumber);
    list.Insert(0, u"first");
    // Index 2 equals the current count, so this insert appends. One past the count is refused, as
    // the insert at 4 into three rows shows below.
    list.Insert(2, u"=x", zovdtString);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Names(0), u"");
    EXPECT_EQ(list.Names(1), u"a");
    EXPECT_EQ(list.ValueFromIndex(1), u"1");
    EXPECT_EQ(list.ValueFromIndex(2), u"");
    EXPECT_EQ(list.IndexOfName(u"A"), 1);
    list.SetStrings(1, u"b=2"); // the type stays with the row
    EXPECT_EQ(list.DataType(1), zovdtNumber);
    EXPECT_EQ(list.IndexOfName(u"a"), -1);
    ExpectRaises<EListError>([&] { list.Delete(3); }, u"List index out of bounds (3)");
    ExpectRaises<EListError>([&] { list.Insert(4, u"x"); }, u"List index out of bounds (4)");
    ExpectRaises<EListError>([&] { list.SetDataType(-1, zovdtString); },
                             u"List index out of bounds (-1)");
    // The refused calls left the rows alone.
    EXPECT_EQ(list.Count(), 3);
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), u"b=2");
    TZovVarList copy = list;
    EXPECT_EQ(copy, list);
    // Equality takes in the types: the texts are still the same, yet one changed type makes the
    // lists differ. It also shows that the copy has rows of its own.
    copy.SetDataType(0, zovdtString);
    EXPECT_NE(copy, list);
}

TEST_F(ReportVariables, FreeVarAndClearVars) {
    AddRow(u"a=1", zovdtNumber);
    AddRow(u"b=2", zovdtNumber);
    AddRow(u"A=3", zovdtString);
    // Freeing an unknown or empty name is silently ignored and raises no error.
    Report().FreeVar(u"nothing");
    Report().FreeVar(u"");
    EXPECT_EQ(Rows(), (Lines{"a=1:1", "b=2:1", "A=3:0"}));
    // One call removes one row. The second row named A moves up and becomes the one that lookups
    // find.
    Report().FreeVar(u"A"); // the first row of that name, with its type
    EXPECT_EQ(Rows(), (Lines{"b=2:1", "A=3:0"}));
    Report().FreeVar("b");
    EXPECT_EQ(Rows(), (Lines{"A=3:0"}));

    Report().VarByName(u"A");
    Report().ClearVars();
    EXPECT_EQ(Report().VarList().Count(), 0);
    // Clearing the list leaves the accessor usable, and clearing a list that is already empty does
    // no harm.
    EXPECT_EQ(Report().VarByName(u"A").Name(), u"A");
    Report().ClearVars();
    EXPECT_EQ(Report().VarList().Count(), 0);
}

TEST_F(ReportVariables, ClearVarsEmptiesTheAccessorsName) {
    Report().VarByName(u"kept");
    Report().ClearVars();
    // The message ends with the name that was looked up. It is empty here, which shows that "kept"
    // has not survived in the accessor.
    ExpectRaises<EIOError>([&] { (void)Report().VarByName(u"").AsString(); },
                           u"Get variable: report variable not found: ");
    TZovReportVariable& v = Report().VarByName(u"x");
    Report().ClearVars();
    EXPECT_EQ(v.Name(), u"");
}

TEST_F(ReportVariables, SetVarListCopiesRowsAndTypes) {
    TZovVarList source;
    source.Add(u"a=1", zovdtNumber);
    source.Add("b=gr\xC3\xBC\xC3\x9F", zovdtString);
    source.Add(u"plain");
    AddRow(u"old=1", zovdtBoolean);
    // The old rows are replaced, not added to, so "old=1" is gone. A row added without a type
    // arrives as unknown, code -1.
    Report().SetVarList(source);
    EXPECT_EQ(Rows(), (Lines{"a=1:1", "b=gr\xC3\xBC\xC3\x9F:0", "plain:-1"}));
    // The copy is independent of its source.
    source.SetDataType(0, zovdtBoolean);
    source.Delete(2);
    Report().VarByName(u"a").SetAsInteger(2);
    EXPECT_EQ(source.Strings(0), u"a=1");
    EXPECT_EQ(Rows(), (Lines{"a=2:1", "b=gr\xC3\xBC\xC3\x9F:0", "plain:-1"}));
    // The report's own list is passed as the source, so the rows must not be emptied before they
    // are copied.
    Report().SetVarList(Report().VarList());
    EXPECT_EQ(Report().VarList().Count(), 3);
}

// --- the persisted "VarDataTypes" block ---

std::string Block(std::initializer_list<int32_t> ints) {
    // Lays out each integer as four bytes, lowest first, whatever the byte order of the machine.
    std::string out;
    for (int32_t v : ints) {
        // Going through unsigned makes negative codes well defined: -1 becomes four FF bytes.
        auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
    return out;
}

TEST_F(ReportVariables, VarDataTypesBlockBytes) {
    MemoryStream empty;
    Report().WriteVarDataType(empty);
    // The length is given because the text consists of zero bytes and a plain literal would end at
    // the first one. An empty list still writes its count.
    EXPECT_EQ(empty.Bytes(), std::string("\x00\x00\x00\x00", 4));

    AddRow(u"s=a", zovdtString);
    AddRow(u"n=1", zovdtNumber);
    AddRow(u"u=?");
    MemoryStream three;
    Report().WriteVarDataType(three);
    // The count comes first, then one code per row in row order: 4 + 3 * 4 = 16 bytes. The row
    // without a type is written as -1.
    EXPECT_EQ(three.Bytes(), std::string("\x03\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "\xFF\xFF\xFF\xFF",
                                         16));

    AddRow(u"b=True", zovdtBoolean);
    AddRow(u"d={2024-03-05}", zovdtDateTime);
    MemoryStream five;
    Report().WriteVarDataType(five);
    EXPECT_EQ(five.Bytes(), Block({5, 0, 1, -1, 2, 3}));
    EXPECT_EQ(Report().VarDataTypesName, u"VarDataTypes");
}

TEST_F(ReportVariables, VarDataTypesRoundTrip) {
    AddRow(u"s=a", zovdtString);
    AddRow(u"n=1", zovdtNumber);
    AddRow(u"u=?");
    AddRow(u"b=True", zovdtBoolean);
    AddRow(u"d={2024-03-05}", zovdtDateTime);
    MemoryStream saved;
    Report().WriteVarDataType(saved);
    const Lines expected = Rows();

    // The rows come back as texts first, then the block gives them their types.
    TZovVarList texts;
    // The texts get a wrong type on purpose, so the comparison below holds only if the block
    // really replaces it.
    for (const auto& row : Report().VarList().Rows())
        texts.Add(row.Text, zovdtBoolean);
    TZovRTF loaded;
    loaded.SetVarList(texts);
    // Writing left the position at the end, so without the rewind the read would find no bytes.
    saved.SetPosition(0);
    loaded.ReadVarDataType(saved);
    EXPECT_EQ(loaded.VarList(), Report().VarList());
    // The five rows take 24 bytes, and the reader must stop exactly behind them so that data
    // stored after the block could follow.
    EXPECT_EQ(saved.Position(), saved.Size());
}

TEST_F(ReportVariables, VarDataTypesReadCases) {
    struct TCase {
        const char* name;
        std::string block;
        Lines after;
    };
    // The count in front says how many rows are touched, starting with the first. With {1, 3} row
    // a becomes a date-time while b and c keep the types they had.
    const TCase cases[] = {
        {"codes outside 0..3 are unknown", Block({3, 7, -5, 2}), {"a=1:-1", "b=2:-1", "c=3:2"}},
        {"fewer codes than rows", Block({1, 3}), {"a=1:3", "b=2:1", "c=3:0"}},
        {"empty block", Block({0}), {"a=1:0", "b=2:1", "c=3:0"}},
        {"bytes after the block are not read", Block({1, 1, 99}), {"a=1:1", "b=2:1", "c=3:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report().ClearVars();
        AddRow(u"a=1", zovdtString);
        AddRow(u"b=2", zovdtNumber);
        AddRow(u"c=3", zovdtString);
        MemoryStream s(c.block);
        Report().ReadVarDataType(s);
        EXPECT_EQ(Rows(), c.after);
    }
}

// The block is checked in full before any type is changed. In the case {2, 1} the first code is
// valid and would turn row a into a number, yet a is still a string afterwards.
TEST_F(ReportVariables, BadVarDataTypesBlockLeavesTheListAsItWas) {
    struct TCase {
        const char* name;
        std::string block;
        bool listError;
        std::u16string_view message;
    };
    // A code is read before its row is looked for. With two rows, {3, 1, 2, 3} delivers the third
    // code and fails on index 2, while {3, 1, 2} runs out of bytes first and gives the stream
    // error. The huge count stops at the same index 2, long before its end.
    const TCase cases[] = {
        {"count above the rows", Block({3, 1, 2, 3}), true, u"List index out of bounds (2)"},
        {"negative count", Block({-1}), true, u"List index out of bounds (-1)"},
        {"huge count", Block({std::numeric_limits<int32_t>::max(), 1, 2, 3}), true,
         u"List index out of bounds (2)"},
        {"no bytes", "", false, u"Stream read error"},
        {"short count", std::string("\x02\x00", 2), false, u"Stream read error"},
        {"missing code", Block({2, 1}), false, u"Stream read error"},
        {"short code", Block({2, 1}) + std::string("\x02\x00\x00", 3), false, u"Stream read error"},
        {"count above the rows, block short", Block({3, 1, 2}), false, u"Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report().ClearVars();
        AddRow(u"a=1", zovdtString);
        AddRow(u"b=2");
        MemoryStream s(c.block);
        // The two failures raise different exception classes, so a caller can tell a block that
        // does not fit the rows from one that is cut short.
        if (c.listError) {
            ExpectRaises<EListError>([&] { Report().ReadVarDataType(s); }, c.message);
        } else {
            ExpectRaises<EInOutError>([&] { Report().ReadVarDataType(s); }, c.message);
        }
        EXPECT_EQ(Rows(), (Lines{"a=1:0", "b=2:-1"}));
    }
}

} // namespace
} // namespace zov
