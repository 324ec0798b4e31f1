// Readable forms of in-memory dataset contents, for comparing whole records in tests.
#pragma once

#include <zovrtf/dataset.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace zov::test {

/// A stored value as "null", "int:3", "float:2.5", "bool:1", "dt:45351.4375", "text:..." or
/// "bytes:<the bytes>".
inline std::string ShowValue(const TZovMemValue& v) {
    std::ostringstream s;
    s << std::setprecision(15);
    switch (v.Kind) {
    case TZovMemValue::TKind::Null:
        return "null";
    case TZovMemValue::TKind::Integer:
        s << "int:" << v.Int;
        break;
    case TZovMemValue::TKind::Float:
        s << "float:" << v.Float;
        break;
    case TZovMemValue::TKind::Boolean:
        s << "bool:" << v.Int;
        break;
    case TZovMemValue::TKind::DateTime:
        s << "dt:" << v.Float;
        break;
    case TZovMemValue::TKind::Text:
        s << "text:" << ToUtf8(v.Text);
        break;
    case TZovMemValue::TKind::Bytes:
        s << "bytes:" << v.Bytes;
        break;
    }
    return s.str();
}

/// Every record of a dataset, one vector of shown values per record.
inline std::vector<std::vector<std::string>> ShowRecords(TZovMemDataSet& ds) {
    std::vector<std::vector<std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto& row = rows.emplace_back();
        for (int32_t i = 0; i < ds.FieldCount(); ++i)
            row.push_back(ShowValue(ds.Value(i)));
    }
    ds.First();
    return rows;
}

/// The fields of a dataset as name and type.
inline std::vector<std::pair<String, TZovFieldType>> ShowFields(TZovMemDataSet& ds) {
    std::vector<std::pair<String, TZovFieldType>> fields;
    for (int32_t i = 0; i < ds.FieldCount(); ++i)
        fields.emplace_back(ds.Field(i).FieldName(), ds.Field(i).DataType());
    return fields;
}

} // namespace zov::test
