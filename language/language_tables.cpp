// Lookups in the language tables.
#include "language/language_tables.h"

#include <algorithm>
#include <cassert>

namespace zov {

std::optional<int32_t> FindBaseFunction(std::u16string_view name) {
    // The names are in capitals (checked with the table): no upper-cased copy is needed.
    const std::u16string_view key = TrimView(name);
    // The table is searched from its start and the first matching row wins. Blanks around the name
    // and its case do not matter.
    for (const auto& row : ZovBaseFunctionsArr) {
        if (EqualsAsciiNoCase(row.name, key)) return row.id;
    }
    return std::nullopt;
}

std::optional<int32_t> FindFunctionNumber(const TZovUDFList* list, std::u16string_view name) {
    // The linked list is asked first, so a user-defined function hides a base function of the same
    // name. A missing or empty list leads straight to the base table.
    if (list != nullptr && list->Count() > 0) {
        const int32_t index = list->FindFunction(name);
        if (index >= 0) return index;
    }
    return FindBaseFunction(name);
}

namespace {

const TZovUDF& UserFunction(const TZovUDFList* list, int32_t number) {
    // The list may be null only for base functions, whose numbers are negative and do not come
    // here.
    assert(list != nullptr && "user-defined numbers come from a linked list");
    return list->Functions().GetItem(number);
}

} // namespace

int32_t FunctionArgMin(const TZovUDFList* list, int32_t number) {
    // The sign of the number selects the table: negative for base functions, 0 and above for a
    // place in the user list.
    return number < 0 ? BaseFunctionArgMin(number) : UserFunction(list, number).ArgMinCount();
}

int32_t FunctionArgMax(const TZovUDFList* list, int32_t number) {
    return number < 0 ? BaseFunctionArgMax(number) : UserFunction(list, number).ArgMaxCount();
}

TZovUDFResultType FunctionResultType(const TZovUDFList* list, int32_t number) {
    return number < 0 ? BaseFunctionResultType(number) : UserFunction(list, number).ResultType();
}

std::optional<int32_t> FindMathId(std::u16string_view symbol) {
    for (const auto& row : ZovMathIDs) {
        if (language_detail::CompareNoCase(row.text, symbol) == 0) return row.index;
    }
    return std::nullopt;
}

std::optional<std::u16string_view> SysNameOfSymbol(std::u16string_view symbol) {
    const auto index = FindMathId(symbol);
    if (!index) return std::nullopt;
    // The index stored in the symbol's row selects the name, so ZovMathIDs and ZovSysIDs must be
    // changed together.
    return ZovSysIDs[static_cast<std::size_t>(*index)].text;
}

std::optional<int32_t> FindLanguageId(std::u16string_view name) {
    // The binary search needs ZovLanguageIDs sorted in the order of CompareNoCase; a row out of
    // order could be missed.
    const auto it = std::lower_bound(ZovLanguageIDs.begin(), ZovLanguageIDs.end(), name,
                                     [](const TZovIdentMapEntry& row, std::u16string_view key) {
                                         return language_detail::CompareNoCase(row.Name, key) < 0;
                                     });
    // lower_bound gives the first row not below name, which may be the end or a different name, so
    // both are tested before Value is read.
    if (it == ZovLanguageIDs.end() || language_detail::CompareNoCase(it->Name, name) != 0) {
        return std::nullopt;
    }
    return it->Value;
}

} // namespace zov
