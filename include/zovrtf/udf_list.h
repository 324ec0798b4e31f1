// User-defined functions: the function entry, its collection and the function list.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace zov {

/// The report component that evaluates a call (declared in the component's header).
class TZovBaseReport;
/// A report variable: a name handle or a local typed value.
class TZovReportVariable;
/// A field of one of the report's datasets.
class TZovField;
/// A picture object.
class TZovPicture;
/// An in-memory stream.
class MemoryStream;

/// The kind of value a function yields; values outside the four constants are refused when a
/// call is evaluated.
enum class TZovUDFResultType : uint8_t {
    udfrNil = 0,                ///< no value
    udfrTZovReportVariable = 1, ///< a typed value held in a local report variable
    udfrTPicture = 2,           ///< a picture object
    udfrTMemoryStream = 3,      ///< a memory stream of RTF text, copied into the report unchanged
};
using enum TZovUDFResultType;

/// One argument of a call: a report variable (handle or local value), a dataset field, a
/// picture, a memory stream, or empty when its computation was skipped. Never owned by the
/// handler.
using TZovUDFArg =
    std::variant<std::monostate, TZovReportVariable*, TZovField*, TZovPicture*, MemoryStream*>;
/// The arguments of one call, in written order.
using TZovUDFArgs = std::vector<TZovUDFArg>;
/// The result object prepared for the function's result kind (empty for udfrNil); the handler
/// fills it and does not own it.
using TZovUDFResult =
    std::variant<std::monostate, TZovReportVariable*, TZovPicture*, MemoryStream*>;

/// The result object as an argument of an enclosing call.
TZovUDFArg AsUDFArg(const TZovUDFResult& result);

/// The handler of a user-defined function: Sender is the report that evaluates the call.
using TZovUDFOnCalculate = std::function<void(TZovBaseReport* Sender, const TZovUDFArgs& Args,
                                              int32_t ArgCount, TZovUDFResult UDFResult)>;

class TZovUDFCollection;

/// One user-defined function: name, allowed argument counts, result kind and handler.
class TZovUDF {
public:
    /// A function with no name, counts 0 and 0 and a report-variable result; collection may be
    /// null for a free-standing entry (one used as the source of Assign).
    explicit TZovUDF(TZovUDFCollection* collection = nullptr);
    TZovUDF(const TZovUDF&) = delete;
    TZovUDF& operator=(const TZovUDF&) = delete;
    ~TZovUDF() = default;

    /// Computes the result; empty by default, which leaves the result object as created.
    TZovUDFOnCalculate OnCalculate;

    /// The function's name as used in templates.
    const String& Name() const { return FName; }
    /// Sets the name, trimmed. Raises EIllegalFunctionUse when the collection already has a
    /// function of that name (regardless of case, this function included) or the name is not
    /// a letter or "_" followed by letters, digits and "_".
    void SetName(const String& value);
    /// The same from UTF-8.
    void SetName(std::string_view utf8);

    /// The fewest arguments a call may have.
    uint16_t ArgMinCount() const { return FArgMinCount; }
    /// Sets the minimum; a minimum above the maximum raises the maximum to it.
    void SetArgMinCount(uint16_t value);
    /// The most arguments a call may have.
    uint16_t ArgMaxCount() const { return FArgMaxCount; }
    /// Sets the maximum; a maximum below the minimum lowers the minimum to it.
    void SetArgMaxCount(uint16_t value);

    /// The kind of the result object the handler receives.
    TZovUDFResultType ResultType() const { return FResultType; }
    /// Sets the result kind.
    void SetResultType(TZovUDFResultType value) { FResultType = value; }

    /// The name, or the class name "TZovUDF" when the name is empty.
    String GetDisplayName() const;
    /// True when every character is an ASCII letter, "_" or a digit and the first is no digit;
    /// an empty name passes.
    static bool CheckName(std::u16string_view s);
    /// Copies handler, name, counts and result kind without checking the name.
    void Assign(const TZovUDF& source);

    /// The collection the function belongs to; null for a free-standing entry.
    TZovUDFCollection* Collection() const { return FCollection; }
    /// The position in the collection (the function number); -1 for a free-standing entry.
    int32_t Index() const;

private:
    String FName;
    uint16_t FArgMinCount = 0;
    uint16_t FArgMaxCount = 0;
    TZovUDFResultType FResultType = udfrTZovReportVariable;
    TZovUDFCollection* FCollection;
};

class TZovUDFList;

/// The functions of a list, in order; owns its items.
class TZovUDFCollection {
public:
    /// A collection owned by list; list may be null for a free-standing collection.
    explicit TZovUDFCollection(TZovUDFList* list = nullptr);
    TZovUDFCollection(const TZovUDFCollection&) = delete;
    TZovUDFCollection& operator=(const TZovUDFCollection&) = delete;
    ~TZovUDFCollection();

    /// Appends a new function with the defaults of TZovUDF.
    TZovUDF& Add();
    /// The function at index; raises EListError when index is out of range.
    TZovUDF& GetItem(int32_t index) const;
    /// Copies item into the function at index (Assign); raises EListError when out of range.
    void SetItem(int32_t index, const TZovUDF& item);
    /// The function at index, as GetItem.
    TZovUDF& operator[](int32_t index) const { return GetItem(index); }
    /// Removes and frees the function at index; raises EListError when out of range.
    void Delete(int32_t index);
    /// Removes and frees every function.
    void Clear();
    /// Number of functions.
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    /// Replaces the items with copies of source's items (Assign per item).
    void Assign(const TZovUDFCollection& source);
    /// Index of the first function whose name equals name, both ASCII upper-cased and trimmed;
    /// -1 when none. An empty name is never found.
    int32_t IndexOfName(std::u16string_view name) const;
    /// The position of item; -1 when it is not in this collection.
    int32_t IndexOf(const TZovUDF* item) const;
    /// The list that owns the collection; null for a free-standing collection.
    TZovUDFList* GetOwner() const { return FZovUDFList; }

private:
    TZovUDFList* FZovUDFList;
    std::vector<std::unique_ptr<TZovUDF>> FItems;
};

/// A component that links a function list and is told when the list goes away.
class TZovUDFListClient {
public:
    /// Called from the list's destructor; the client must drop its link.
    virtual void UDFListRemoved(TZovUDFList* list) = 0;

protected:
    ~TZovUDFListClient() = default;
};

/// The function list component that a report links to extend its template language.
class TZovUDFList {
public:
    /// An empty list.
    TZovUDFList();
    /// Tells every linked component that the list is gone.
    virtual ~TZovUDFList();
    TZovUDFList(const TZovUDFList&) = delete;
    TZovUDFList& operator=(const TZovUDFList&) = delete;

    /// The interface version; a report links only a list of its own version.
    virtual int32_t Version() const { return 310; }

    /// The functions.
    TZovUDFCollection& Functions() { return FFunctions; }
    /// The functions, read-only.
    const TZovUDFCollection& Functions() const { return FFunctions; }
    /// Replaces the functions with copies of those of functions.
    void SetFunctions(const TZovUDFCollection& functions);
    /// Number of functions.
    int32_t GetCount() const { return FFunctions.Count(); }
    /// Number of functions, as GetCount.
    int32_t Count() const { return FFunctions.Count(); }
    /// Index of the function named Name without regard to ASCII case and surrounding blanks;
    /// -1 when none.
    int32_t FindFunction(std::u16string_view Name) const { return FFunctions.IndexOfName(Name); }
    /// The same from UTF-8.
    int32_t FindFunction(std::string_view Name) const;
    /// Appends a function with the given name, counts, result kind and handler. Raises as
    /// TZovUDF::SetName does and then adds nothing.
    TZovUDF& AddFunction(std::string_view name, uint16_t argMin, uint16_t argMax,
                         TZovUDFResultType resultType, TZovUDFOnCalculate onCalculate);

    /// Asks to be told when the list is destroyed.
    void FreeNotification(TZovUDFListClient* client) { FClients.insert(client); }
    /// Withdraws that request.
    void RemoveFreeNotification(TZovUDFListClient* client) { FClients.erase(client); }

private:
    TZovUDFCollection FFunctions{this};
    std::set<TZovUDFListClient*> FClients;
};

} // namespace zov
