// A template dense with fields, for measuring the compile pass: paragraphs of data fields,
// format calls and an expression, grouped in scans of 50 paragraphs, over a dataset A with
// the fields Name, Price, Qty and Day.
#pragma once

#include <cstddef>
#include <string>

namespace zov::bench {

/// A template of at least bytes bytes: scans of 50 copies of line over dataset A, each scan
/// and endscan in a paragraph of its own that starts with start.
inline std::string ScansOf(std::size_t bytes, const std::string& line, const std::string& start) {
    std::string t = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    t.reserve(bytes + 60 * line.size());
    while (t.size() < bytes) {
        t += start + "\\\\scan(A)\\\\\\par\n";
        for (int i = 0; i < 50; ++i)
            t += line;
        t += start + "\\\\endscan\\\\\\par\n";
    }
    t += "}\n";
    return t;
}

/// A template of at least bytes bytes.
inline std::string DenseTemplate(std::size_t bytes) {
    return ScansOf(bytes,
                   "Name \\\\A:Name\\\\, price \\\\FFIX(A:Price, 2)\\\\, qty \\\\A:Qty\\\\, line "
                   "\\\\FFIX(A:Qty * A:Price, 2)\\\\, on \\\\FDTM(A:Day, 'dd.mm.yyyy')\\\\\\par\n",
                   "");
}

/// A template of at least bytes bytes whose table rows each hold an if that keeps or drops the
/// whole row, grouped in scans of 50 rows, over the same dataset A. The ifs move to the start
/// of their rows while the template compiles.
inline std::string RowBlockTemplate(std::size_t bytes) {
    return ScansOf(bytes,
                   "\\trowd\\cellx2000\\cellx4000\\pard\\intbl \\\\if(A:Qty > 1)\\\\ "
                   "\\\\A:Name\\\\\\cell \\\\A:Price\\\\ \\\\endif\\\\\\cell\\row\n",
                   "\\pard ");
}

/// The CSV of a one-record dataset A for both templates.
inline const char* DenseTemplateCsv() {
    return "Name,Price:number,Qty:number,Day:date\nAnna,2.5,3,2024-12-31\n";
}

} // namespace zov::bench
