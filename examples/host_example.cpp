// A host program: a report over a dataset built in code and one read from a CSV file.
#include <zovrtf/data/csv_source.h>
#include <zovrtf/zovrtf.h>

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: host_example TEMPLATE CSV OUTPUT\n";
        return 2;
    }
    zov::TZovMemDataSet lines("Lines");
    lines.AddField("Item", zov::TZovFieldType::ftString);
    lines.AddField("Amount", zov::TZovFieldType::ftFloat);
    lines.AppendRecord({zov::TZovMemValue::OfText("Oak desk"), zov::TZovMemValue::OfFloat(698)});

    zov::TZovRTF report;
    report.CreateVar("Company", "Nordlicht");
    report.SetInFile(std::string_view(argv[1]));
    report.SetOutFile(std::string_view(argv[3]));
    try {
        std::unique_ptr<zov::TZovMemDataSet> members = zov::LoadCsvFile(u"Members", argv[2]);
        report.Execute({&lines, members.get()}); // aliases A and B, in this order
    } catch (const zov::Exception& e) {
        // LastErrMsgUtf8() keeps the message of a failed run too.
        std::cerr << e.ClassName() << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
