// A report that scans inline templates and describes the command stream it writes.
#pragma once

#include "rtf/template_cursor.h"
#include "support/test_report.h"

#include <zovrtf/zovrtf.h>

#include <string>
#include <string_view>
#include <vector>

namespace zov::test {

/// A report that keeps every field as template text, to test the scanner and the tables
/// apart from the field classifier.
class TTextOnlyReport : public TZovRTF {
protected:
    void CompileField(const String&, const String&, const String&) override { CmSaveBlocItem(); }
};

class TScanReport : public TTestReport {
public:
    using TZovBaseReport::SetOutfTarget;
    /// Loads template bytes and resets the scanner as a compilation pass does.
    void Load(std::string_view bytes) {
        FTpl->PFile.assign(bytes.begin(), bytes.end());
        FTpl->Lent = static_cast<int32_t>(FTpl->PFile.size());
        FTpl->Pnt = 1;
        CreateCmStream();
        CmSaveBegin();
        Scan() = {};
        ClearDocTables();
    }
    /// Calls the scanner until the template ends, keeping every field as text.
    std::vector<String> ScanAll() {
        std::vector<String> fields;
        while (!FileEof()) {
            fields.push_back(GetNextReportField());
            CmSaveBlocItem();
        }
        return fields;
    }
    /// The fields the scanner returned, without the empty results.
    std::vector<String> Fields() {
        std::vector<String> all = ScanAll();
        std::erase(all, String());
        return all;
    }
    /// The items written so far: "B:" and "Z:" with the template text of a block and a
    /// balanced block, "T+" and "T-" for table begin and end, "F", "C", "S", "I" for the
    /// document tables.
    std::vector<std::string> Items() const {
        std::vector<std::string> r;
        std::string bytes = CmBytes();
        auto intAt = [&bytes](size_t p) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | static_cast<uint8_t>(bytes[p + static_cast<size_t>(i)]);
            return static_cast<int32_t>(v);
        };
        int32_t prev = 1;
        for (size_t p = 0; p + 12 <= bytes.size();) {
            int32_t id = intAt(p);
            int32_t fpnt = intAt(p + 4);
            int32_t skip = intAt(p + 8);
            std::string text(FTpl->PFile.begin() + (prev - 1), FTpl->PFile.begin() + (fpnt - 1));
            switch (id) {
            case -5:
                r.push_back("B:" + text);
                break;
            case -10:
                r.push_back("Z:" + text);
                break;
            case -6:
                r.push_back("T+");
                break;
            case -7:
                r.push_back("T-");
                break;
            case -17:
                r.push_back("F");
                break;
            case -18:
                r.push_back("C");
                break;
            case -19:
                r.push_back("S");
                break;
            case -20:
                r.push_back("I");
                break;
            default:
                break;
            }
            prev = fpnt;
            p += 12 + static_cast<size_t>(skip);
        }
        return r;
    }
};

} // namespace zov::test
