// User-defined function entries, their collection and the function list.
#include <zovrtf/udf_list.h>

#include <zovrtf/exceptions.h>

#include "platform/char_class.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace zov {

namespace {

// The name checks of SetName, shared with AddFunction so that a refused name adds nothing.
String CheckedName(const TZovUDFCollection* collection, const String& value) {
    String name = TrimString(value);
    // The own entry takes part in the search, so a change of letter case alone is refused.
    if (collection != nullptr && collection->IndexOfName(name) >= 0) {
        throw EIllegalFunctionUse(u"User defined function with name " + name + u" already exists");
    }
    if (!name.empty() && !TZovUDF::CheckName(name)) {
        throw EIllegalFunctionUse(u"Illegal function name " + name);
    }
    return name;
}

[[noreturn]] void RaiseIndexError(int32_t index) {
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

} // namespace

TZovUDFArg AsUDFArg(const TZovUDFResult& result) {
    return std::visit([](auto v) -> TZovUDFArg { return v; }, result);
}

// ---- TZovUDF ----

TZovUDF::TZovUDF(TZovUDFCollection* collection) : FCollection(collection) {}

void TZovUDF::SetName(const String& value) {
    if (value == FName) return;
    FName = CheckedName(FCollection, value);
}

void TZovUDF::SetName(std::string_view utf8) {
    SetName(FromUtf8(utf8));
}

void TZovUDF::SetArgMinCount(uint16_t value) {
    FArgMinCount = value;
    if (FArgMaxCount < value) FArgMaxCount = value;
}

void TZovUDF::SetArgMaxCount(uint16_t value) {
    FArgMaxCount = value;
    if (FArgMinCount > value) FArgMinCount = value;
}

String TZovUDF::GetDisplayName() const {
    return FName.empty() ? String(u"TZovUDF") : FName;
}

bool TZovUDF::CheckName(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (IsDigit(c)) {
            if (i == 0) return false;
        } else if (!IsLetter(c) && c != u'_') {
            return false;
        }
    }
    return true;
}

void TZovUDF::Assign(const TZovUDF& source) {
    if (&source == this) return;
    OnCalculate = source.OnCalculate;
    FName = source.FName;
    FArgMinCount = source.FArgMinCount;
    FArgMaxCount = source.FArgMaxCount;
    FResultType = source.FResultType;
}

int32_t TZovUDF::Index() const {
    return FCollection ? FCollection->IndexOf(this) : -1;
}

// ---- TZovUDFCollection ----

TZovUDFCollection::TZovUDFCollection(TZovUDFList* list) : FZovUDFList(list) {}

TZovUDFCollection::~TZovUDFCollection() = default;

TZovUDF& TZovUDFCollection::Add() {
    FItems.push_back(std::make_unique<TZovUDF>(this));
    return *FItems.back();
}

TZovUDF& TZovUDFCollection::GetItem(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
    return *FItems[static_cast<std::size_t>(index)];
}

void TZovUDFCollection::SetItem(int32_t index, const TZovUDF& item) {
    GetItem(index).Assign(item);
}

void TZovUDFCollection::Delete(int32_t index) {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
    FItems.erase(FItems.begin() + index);
}

void TZovUDFCollection::Clear() {
    FItems.clear();
}

void TZovUDFCollection::Assign(const TZovUDFCollection& source) {
    if (&source == this) return;
    // Copy first so that the items are unchanged if an allocation fails.
    std::vector<std::unique_ptr<TZovUDF>> items;
    items.reserve(source.FItems.size());
    for (const auto& item : source.FItems) {
        items.push_back(std::make_unique<TZovUDF>(this));
        items.back()->Assign(*item);
    }
    FItems = std::move(items);
}

int32_t TZovUDFCollection::IndexOfName(std::u16string_view name) const {
    const String key = UpperCaseAscii(TrimString(name));
    // An unnamed entry is never found: it would otherwise be taken for the nameless bracket
    // call "(X)" and would keep a second entry from being unnamed.
    if (key.empty()) return -1;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (UpperCaseAscii(TrimString(FItems[i]->Name())) == key) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TZovUDFCollection::IndexOf(const TZovUDF* item) const {
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [item](const auto& p) { return p.get() == item; });
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

// ---- TZovUDFList ----

TZovUDFList::TZovUDFList() = default;

TZovUDFList::~TZovUDFList() {
    // A client may withdraw its request from inside the notification.
    const std::set<TZovUDFListClient*> clients = std::move(FClients);
    FClients.clear();
    for (TZovUDFListClient* client : clients)
        client->UDFListRemoved(this);
}

void TZovUDFList::SetFunctions(const TZovUDFCollection& functions) {
    FFunctions.Assign(functions);
}

int32_t TZovUDFList::FindFunction(std::string_view Name) const {
    return FFunctions.IndexOfName(FromUtf8(Name));
}

TZovUDF& TZovUDFList::AddFunction(std::string_view name, uint16_t argMin, uint16_t argMax,
                                  TZovUDFResultType resultType, TZovUDFOnCalculate onCalculate) {
    // Check before adding so that a refused name leaves the list unchanged.
    const String checked = CheckedName(&FFunctions, FromUtf8(name));
    TZovUDF& udf = FFunctions.Add();
    TZovUDF source;
    source.SetName(checked);
    source.SetArgMaxCount(argMax);
    source.SetArgMinCount(argMin);
    source.SetResultType(resultType);
    source.OnCalculate = std::move(onCalculate);
    udf.Assign(source);
    return udf;
}

} // namespace zov
