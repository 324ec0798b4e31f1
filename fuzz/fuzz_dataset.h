// One body for the dataset loader targets: any bytes load or fail with the library's own
// error, and a loaded dataset gives every value in every form without failing otherwise.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

template <auto Load> int FuzzDataSetLoader(const uint8_t* data, size_t size) {
    std::unique_ptr<zov::TZovMemDataSet> ds;
    try {
        // No folder for pictures: a graphic cell must not reach the file system.
        ds = Load(u"Fuzz", std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                  "/nonexistent/");
    } catch (const zov::Exception&) {
        return 0;
    }
    for (ds->First(); !ds->Eof(); ds->Next()) {
        for (int32_t i = 0; i < ds->FieldCount(); ++i) {
            zov::TZovField& f = ds->Field(i);
            if (f.IsNull()) continue;
            try {
                (void)f.AsString();
                (void)f.AsFloat();
            } catch (const zov::Exception&) {
                // A text field need not read as a number.
            }
        }
    }
    return 0;
}
