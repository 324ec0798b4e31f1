// User-defined functions: the function entry, its collection and the function list.
#pragma once

#include <zovrtf/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zov {

/// The function list whose removal a linked component must hear of.
class TZovUDFList;

/// A component that links a function list and is told when the list goes away.
class TZovUDFListClient {
public:
    /// Called from the list's destructor; the client must drop its link.
    virtual void UDFListRemoved(TZovUDFList* list) = 0;

protected:
    ~TZovUDFListClient() = default;
};

/// The function list component.
class TZovUDFList {
public:
    TZovUDFList() = default;
    /// Tells every linked component that the list is gone.
    virtual ~TZovUDFList();
    TZovUDFList(const TZovUDFList&) = delete;
    TZovUDFList& operator=(const TZovUDFList&) = delete;

    /// The interface version; a report links only a list of its own version.
    virtual int32_t Version() const { return 310; }

    /// Asks to be told when the list is destroyed.
    void FreeNotification(TZovUDFListClient* client) { FClients.insert(client); }
    /// Withdraws that request.
    void RemoveFreeNotification(TZovUDFListClient* client) { FClients.erase(client); }

private:
    std::set<TZovUDFListClient*> FClients;
};

} // namespace zov
