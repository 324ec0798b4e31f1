// The fees the table-row tests repeat rows of: a name, a fee and a status per record.
#pragma once

#include <zovrtf/dataset.h>

namespace zov::test {

/// Adds the fields Name, Fee and Status.
inline void AddFeeFields(TZovMemDataSet& ds) {
    ds.AddField(u"Name", TZovFieldType::ftString);
    ds.AddField(u"Fee", TZovFieldType::ftInteger);
    ds.AddField(u"Status", TZovFieldType::ftString);
}

/// Adds the fields and three records, a name with a blank among them; the fees total 400.
inline void AddFees(TZovMemDataSet& ds) {
    using V = TZovMemValue;
    AddFeeFields(ds);
    ds.AppendRecord({V::OfText(u"Ann"), V::OfInteger(120), V::OfText(u"paid")});
    ds.AppendRecord({V::OfText(u"Bob Smith"), V::OfInteger(80), V::OfText(u"open")});
    ds.AppendRecord({V::OfText(u"Cid"), V::OfInteger(200), V::OfText(u"paid")});
}

} // namespace zov::test
