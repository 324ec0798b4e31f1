/*
 * Checks the list of user defined functions: naming, argument bounds, lookup, copying, calling a
 * handler, and the notice sent to clients when the list is destroyed. SetName trims its text and
 * refuses a bad or duplicate name with EIllegalFunctionUse, leaving the old name in place, while
 * Assign copies a name without that check. FindFunction answers with an index, or -1, and that
 * index holds only until an earlier entry is deleted. A handler receives its arguments and a
 * variant pointing at the object it has to fill.
 */
#include <zovrtf/udf_list.h>

#include <zovrtf/exceptions.h>
#include <zovrtf/stream.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zov {
namespace {

TEST(UDFList, NewFunctionDefaults) {
    TZovUDFList list;
    EXPECT_EQ(list.Version(), 310);
    EXPECT_EQ(list.Count(), 0);
    // The collection owns the entry; the reference returned is for setting it up in place.
    TZovUDF& f = list.Functions().Add();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(f.Name(), u"");
    EXPECT_EQ(f.ArgMinCount(), 0);
    // A call with any argument is above the maximum until it is raised.
    EXPECT_EQ(f.ArgMaxCount(), 0);
    EXPECT_EQ(f.ResultType(), udfrTZovReportVariable);
    EXPECT_FALSE(f.OnCalculate);
    // With no name set, the display name falls back to the class name.
    EXPECT_EQ(f.GetDisplayName(), u"TZovUDF");
    EXPECT_EQ(f.Collection(), &list.Functions());
    EXPECT_EQ(f.Index(), 0);
    EXPECT_EQ(list.Functions().GetOwner(), &list);
}

TEST(UDFList, DisplayNameIsTheName) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(u"Total");
    EXPECT_EQ(f.GetDisplayName(), u"Total");
}

// Setting one bound past the other drags the other along. The range goes from 0..3 to 5..5 when
// the minimum becomes 5, then to 2..2 when the maximum becomes 2. The bounds can therefore be set
// in either order: for 2..4, setting the minimum first passes through 2..2, and setting the
// maximum first through 0..4.
TEST(UDFList, ArgumentCountsKeepMinimumAtMostMaximum) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetArgMaxCount(3);
    EXPECT_EQ(f.ArgMinCount(), 0);
    EXPECT_EQ(f.ArgMaxCount(), 3);
    f.SetArgMinCount(5);
    EXPECT_EQ(f.ArgMinCount(), 5);
    EXPECT_EQ(f.ArgMaxCount(), 5);
    f.SetArgMaxCount(2);
    EXPECT_EQ(f.ArgMinCount(), 2);
    EXPECT_EQ(f.ArgMaxCount(), 2);
    // Moves within the range leave the other bound alone.
    f.SetArgMaxCount(7);
    f.SetArgMinCount(1);
    EXPECT_EQ(f.ArgMinCount(), 1);
    EXPECT_EQ(f.ArgMaxCount(), 7);
    f.SetArgMaxCount(65535);
    EXPECT_EQ(f.ArgMaxCount(), 65535);
}

struct NameCase {
    const char* label;
    std::u16string_view value;
    std::u16string_view stored; // empty when refused
};

// A name starts with an ASCII letter or underscore and goes on with those or digits. TRIM is
// accepted although a built-in has that name, because duplicates are looked for only within the
// list.
const NameCase acceptedNames[] = {
    {"Underscore", u"_x1", u"_x1"},        {"Letters", u"Abc", u"Abc"},
    {"TrailingDigits", u"a123", u"a123"},  {"OnlyUnderscore", u"_", u"_"},
    {"Trimmed", u"  Padded\t", u"Padded"}, {"BuiltInName", u"TRIM", u"TRIM"},
};

class AcceptedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AcceptedName, IsStoredTrimmed) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(String(GetParam().value));
    EXPECT_EQ(f.Name(), GetParam().stored);
    EXPECT_EQ(list.FindFunction(GetParam().stored), 0);
}

// The label ends up in the test's name, so it has to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Names, AcceptedName, ::testing::ValuesIn(acceptedNames),
                         [](const auto& i) { return std::string(i.param.label); });

struct RefusedCase {
    const char* label;
    std::u16string_view value;
    std::u16string_view message;
};

// The message quotes the name as it stands after trimming, so "  9x " is reported as 9x.
const RefusedCase refusedNames[] = {
    {"LeadingDigit", u"1abc", u"Illegal function name 1abc"},
    {"Hyphen", u"a-b", u"Illegal function name a-b"},
    {"InnerBlank", u"a b", u"Illegal function name a b"},
    {"Dot", u"a.b", u"Illegal function name a.b"},
    {"Bracket", u"f()", u"Illegal function name f()"},
    {"NonAscii", u"\u00e9t\u00e9", u"Illegal function name \u00e9t\u00e9"},
    {"BlanksAroundAreTrimmedFirst", u"  9x ", u"Illegal function name 9x"},
};

class RefusedName : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedName, RaisesAndKeepsTheOldName) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(u"OLD");
    test::ExpectRaises<EIllegalFunctionUse>([&] { f.SetName(String(GetParam().value)); },
                                            GetParam().message);
    // The checks have to run before the name is stored; otherwise a refused call would leave the
    // entry with a bad name.
    EXPECT_EQ(f.Name(), u"OLD");
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName, ::testing::ValuesIn(refusedNames),
                         [](const auto& i) { return std::string(i.param.label); });

// CheckName tests the text as given. " a" fails here although SetName would take it, because
// SetName trims first. The empty name passes, which is what lets a name be cleared.
TEST(UDFList, CheckName) {
    EXPECT_TRUE(TZovUDF::CheckName(u""));
    EXPECT_TRUE(TZovUDF::CheckName(u"_9"));
    EXPECT_TRUE(TZovUDF::CheckName(u"zZ_09"));
    EXPECT_FALSE(TZovUDF::CheckName(u"0"));
    EXPECT_FALSE(TZovUDF::CheckName(u" a"));
    EXPECT_FALSE(TZovUDF::CheckName(u"a$"));
}

// Names are compared after trimming and without regard to case. The message repeats the new
// spelling, abc or Abc, not the stored ABC. A refused entry stays in the list unnamed and can
// still be given another name.
TEST(UDFList, DuplicateNamesAreRefused) {
    TZovUDFList list;
    TZovUDF& first = list.Functions().Add();
    first.SetName(u"ABC");
    TZovUDF& second = list.Functions().Add();
    test::ExpectRaises<EIllegalFunctionUse>([&] { second.SetName(u"abc"); },
                                            u"User defined function with name abc already exists");
    test::ExpectRaises<EIllegalFunctionUse>([&] { second.SetName(u" Abc "); },
                                            u"User defined function with name Abc already exists");
    EXPECT_EQ(second.Name(), u"");
    second.SetName(u"abd");
    EXPECT_EQ(second.Name(), u"abd");
}

TEST(UDFList, RenamingToAnotherCaseOfTheOwnNameIsRefused) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(u"abc");
    // The search for duplicates does not leave out the entry being renamed, so abc collides with
    // itself when only the case changes. Clearing the name first and then setting ABC avoids the
    // clash.
    test::ExpectRaises<EIllegalFunctionUse>([&] { f.SetName(u"ABC"); },
                                            u"User defined function with name ABC already exists");
    EXPECT_EQ(f.Name(), u"abc");
    // The exact current name changes nothing and raises nothing.
    f.SetName(u"abc");
    EXPECT_EQ(f.Name(), u"abc");
}

// The duplicate test comes before the name rule.
TEST(UDFList, DuplicateIsReportedBeforeTheNameRule) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(u"abc");
    // Add has already finished when SetName throws, so an unnamed entry remains in the list,
    // whereas a refused AddFunction leaves none.
    test::ExpectRaises<EIllegalFunctionUse>([&] { list.Functions().Add().SetName(u"ABC"); },
                                            u"User defined function with name ABC already exists");
}

TEST(UDFList, UnnamedFunctionsDoNotCollide) {
    TZovUDFList list;
    // This reference is used again after the next Add, so adding an entry must not move the
    // existing ones in memory.
    TZovUDF& a = list.Functions().Add();
    TZovUDF& b = list.Functions().Add();
    b.SetName(u"B");
    // Clearing a name works while another function is unnamed.
    b.SetName(u"   ");
    EXPECT_EQ(b.Name(), u"");
    a.SetName(u"");
    // The nameless bracket call must never reach an unnamed function.
    EXPECT_EQ(list.FindFunction(u""), -1);
    EXPECT_EQ(list.FindFunction(u"  "), -1);
}

TEST(UDFList, FindFunction) {
    TZovUDFList list;
    list.Functions().Add().SetName(u"First");
    list.Functions().Add().SetName(u"ABC");
    // The result is the position in the list, here 1 for the second entry added. The ends are
    // trimmed and the case folded, but the whole name must match, so "ab c" and "ABCD" fail.
    EXPECT_EQ(list.FindFunction(u"  abc  "), 1);
    EXPECT_EQ(list.FindFunction(u"abc"), 1);
    EXPECT_EQ(list.FindFunction(u"FIRST"), 0);
    EXPECT_EQ(list.FindFunction(u"ab c"), -1);
    EXPECT_EQ(list.FindFunction(u"ABCD"), -1);
    // Only the list's own entries are searched; a built-in name gives -1 unless the list defines
    // it.
    EXPECT_EQ(list.FindFunction(u"trim"), -1);
    EXPECT_EQ(list.FindFunction(std::string_view(" Abc\n")), 1);
}

TEST(UDFList, Utf8Conveniences) {
    TZovUDFList list;
    TZovUDF& f = list.Functions().Add();
    f.SetName(std::string_view(" Picture_1 "));
    EXPECT_EQ(f.Name(), u"Picture_1");
    // The bytes are decoded as UTF-8 before the name is checked: c3 bc becomes U+00FC and c3 9f
    // becomes U+00DF, so six bytes give the four characters quoted in the message.
    test::ExpectRaises<EIllegalFunctionUse>(
        [&] { f.SetName(std::string_view("gr\xc3\xbc\xc3\x9f")); },
        u"Illegal function name gr\u00fc\u00df");
}

TEST(UDFList, AddFunction) {
    TZovUDFList list;
    int calls = 0;
    TZovUDF& f = list.AddFunction(
        "Pic", 1, 2, udfrTPicture,
        [&](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult) { ++calls; });
    EXPECT_EQ(&f, &list.Functions()[0]);
    EXPECT_EQ(f.Name(), u"Pic");
    EXPECT_EQ(f.ArgMinCount(), 1);
    EXPECT_EQ(f.ArgMaxCount(), 2);
    EXPECT_EQ(f.ResultType(), udfrTPicture);
    ASSERT_TRUE(f.OnCalculate);
    // The handler ignores its parameters, so a null report and an empty result are enough to show
    // that the stored callable runs.
    f.OnCalculate(nullptr, {}, 0, {});
    EXPECT_EQ(calls, 1);
    // A refused name adds nothing.
    test::ExpectRaises<EIllegalFunctionUse>([&] { list.AddFunction("PIC", 0, 0, udfrNil, {}); },
                                            u"User defined function with name PIC already exists");
    test::ExpectRaises<EIllegalFunctionUse>([&] { list.AddFunction("2x", 0, 0, udfrNil, {}); },
                                            u"Illegal function name 2x");
    // Neither refusal may leave a half-made entry behind; only Pic remains.
    EXPECT_EQ(list.Count(), 1);
}

TEST(UDFList, AssignCopiesEverythingWithoutNameChecks) {
    TZovUDFList other;
    TZovUDF& source = other.Functions().Add();
    source.SetName(u"Abc");
    // The new range goes from 0..0 to 0..4 and then to 2..4.
    source.SetArgMaxCount(4);
    source.SetArgMinCount(2);
    source.SetResultType(udfrTMemoryStream);
    int calls = 0;
    source.OnCalculate = [&](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult) {
        ++calls;
    };

    TZovUDFList list;
    list.Functions().Add().SetName(u"ABC");
    TZovUDF& target = list.Functions().Add();
    // After this the list holds both ABC and Abc, a pair that differs only in case.
    target.Assign(source); // would be refused as a duplicate by SetName
    EXPECT_EQ(target.Name(), u"Abc");
    EXPECT_EQ(target.ArgMinCount(), 2);
    EXPECT_EQ(target.ArgMaxCount(), 4);
    EXPECT_EQ(target.ResultType(), udfrTMemoryStream);
    ASSERT_TRUE(target.OnCalculate);
    // The copied handler still refers to the same local counter, so a call through the copy raises
    // it.
    target.OnCalculate(nullptr, {}, 0, {});
    EXPECT_EQ(calls, 1);
    // Assign copies the settings but not the membership: the target stays in its own collection.
    EXPECT_EQ(target.Collection(), &list.Functions());
}

TEST(UDFList, SetItemAssigns) {
    TZovUDFList list;
    list.Functions().Add();
    TZovUDF free;
    free.SetName(u"Free");
    free.SetArgMaxCount(9);
    // An entry outside any collection reports -1 as its index, yet it can be named and configured
    // like the others.
    EXPECT_EQ(free.Index(), -1);
    // SetItem copies the values into the entry already at that index; the free object stays
    // separate.
    list.Functions().SetItem(0, free);
    EXPECT_EQ(list.Functions().GetItem(0).Name(), u"Free");
    EXPECT_EQ(list.Functions().GetItem(0).ArgMaxCount(), 9);
}

TEST(UDFList, BadIndexRaisesListError) {
    TZovUDFList list;
    list.Functions().Add();
    // With one entry, index 0 is the only valid one: -1 falls just below the range, 1 just past
    // the end and 5 well beyond it. Reading, deleting and assigning share one message.
    for (int32_t index : {-1, 1, 5}) {
        SCOPED_TRACE(index);
        const std::string message = "List index out of bounds (" + std::to_string(index) + ")";
        test::ExpectRaises<EListError>([&] { list.Functions().GetItem(index); }, message);
        test::ExpectRaises<EListError>([&] { list.Functions().Delete(index); }, message);
        test::ExpectRaises<EListError>([&] { list.Functions().SetItem(index, TZovUDF{}); },
                                       message);
    }
}

TEST(UDFList, DeleteAndClear) {
    TZovUDFList list;
    list.Functions().Add().SetName(u"A");
    list.Functions().Add().SetName(u"B");
    list.Functions().Add().SetName(u"C");
    list.Functions().Delete(1);
    EXPECT_EQ(list.Count(), 2);
    // Deleting B moves C from index 2 to 1, and C's own Index follows, so numbers taken from
    // FindFunction before a deletion have to be looked up again.
    EXPECT_EQ(list.FindFunction(u"C"), 1);
    EXPECT_EQ(list.Functions()[1].Index(), 1);
    // A deleted name may be used again.
    list.Functions().Add().SetName(u"b");
    list.Functions().Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindFunction(u"A"), -1);
}

TEST(UDFList, SetFunctionsCopiesTheItems) {
    TZovUDFCollection source;
    // A collection created on its own has no owner; one inside a list reports that list.
    EXPECT_EQ(source.GetOwner(), nullptr);
    source.Add().SetName(u"One");
    TZovUDF& two = source.Add();
    two.SetName(u"Two");
    two.SetArgMaxCount(2);
    two.SetResultType(udfrNil);

    TZovUDFList list;
    list.Functions().Add().SetName(u"Old");
    // The call replaces the contents instead of appending: Old disappears and the two copies take
    // indexes 0 and 1.
    list.SetFunctions(source);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindFunction(u"Old"), -1);
    EXPECT_EQ(list.Functions()[1].Name(), u"Two");
    EXPECT_EQ(list.Functions()[1].ArgMaxCount(), 2);
    EXPECT_EQ(list.Functions()[1].ResultType(), udfrNil);
    // The copies belong to the list and are independent of the source.
    EXPECT_EQ(list.Functions()[1].Collection(), &list.Functions());
    EXPECT_NE(&list.Functions()[1], &source[1]);
    source[1].SetName(u"Changed");
    EXPECT_EQ(list.Functions()[1].Name(), u"Two");
    // Name checks in the list keep working on the copies.
    test::ExpectRaises<EIllegalFunctionUse>([&] { list.Functions()[0].SetName(u"TWO"); },
                                            u"User defined function with name TWO already exists");
    // Copying the list's own functions onto themselves keeps them.
    list.SetFunctions(list.Functions());
    EXPECT_EQ(list.Count(), 2);
}

TEST(UDFList, HandlerFillsTheResultObject) {
    TZovUDFList list;
    TZovUDF& f = list.AddFunction(
        "RTFTEXT", 0, 1, udfrTMemoryStream,
        [](TZovBaseReport*, const TZovUDFArgs& args, int32_t argCount, TZovUDFResult result) {
            // A fatal assertion returns only from the handler, not from the test around it, and
            // needs a function returning void, which this one is.
            ASSERT_EQ(argCount, static_cast<int32_t>(args.size()));
            // The variant carries a pointer to a stream the caller owns, so the handler writes
            // into it and frees nothing. std::get throws if the result holds another kind of
            // object.
            auto* out = std::get<MemoryStream*>(result);
            out->WriteBytes(argCount == 0 ? "{\\b x}" : "{}");
        });
    MemoryStream stream;
    const TZovUDFResult result = &stream;
    f.OnCalculate(nullptr, TZovUDFArgs{}, 0, result);
    EXPECT_EQ(stream.Bytes(), "{\\b x}");
    // The result of one call becomes an argument of the enclosing one.
    const TZovUDFArg arg = AsUDFArg(result);
    ASSERT_TRUE(std::holds_alternative<MemoryStream*>(arg));
    EXPECT_EQ(std::get<MemoryStream*>(arg), &stream);
    // An empty result turns into an empty argument rather than a null stream pointer.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(AsUDFArg(TZovUDFResult{})));
}

class RecordingClient : public TZovUDFListClient {
public:
    virtual ~RecordingClient() = default;
    void UDFListRemoved(TZovUDFList* list) override {
        removed.push_back(list);
        // This calls back into the list in the middle of its notification round, so the list must
        // cope with a client leaving while it is going through them.
        if (withdraw) list->RemoveFreeNotification(this);
    }
    std::vector<TZovUDFList*> removed;
    bool withdraw = false;
};

TEST(UDFList, DestroyingTheListNotifiesLinkedClients) {
    // The clients are declared outside the inner block so that they outlive the list, which calls
    // them as it is destroyed.
    RecordingClient linked, withdrawn, selfRemoving;
    selfRemoving.withdraw = true;
    TZovUDFList* address = nullptr;
    {
        auto list = std::make_unique<TZovUDFList>();
        // Kept only to compare with what the clients recorded; the list is gone by then and the
        // pointer must not be dereferenced.
        address = list.get();
        list->FreeNotification(&linked);
        list->FreeNotification(&linked); // asking twice is one request
        list->FreeNotification(&withdrawn);
        list->FreeNotification(&selfRemoving);
        list->RemoveFreeNotification(&withdrawn);
    }
    // Comparing with a vector of one element also proves that the repeated request brought a
    // single notice.
    EXPECT_EQ(linked.removed, std::vector<TZovUDFList*>{address});
    EXPECT_TRUE(withdrawn.removed.empty());
    EXPECT_EQ(selfRemoving.removed, std::vector<TZovUDFList*>{address});
}

} // namespace
} // namespace zov
