// A host program built against the installed library only.
#include <zovrtf/zovrtf.h>

#include <cstdio>

int main() {
    zov::TZovRTF report;
    const char tmpl[] = "{\\rtf1 installed}";
    report.SetTemplateBuffer(tmpl, sizeof tmpl - 1);
    zov::MemoryStream out;
    report.ExecuteStream({}, out);
    std::printf("%s\n", out.Bytes().c_str());
    return out.Bytes() == tmpl && report.ExecuteSuccessful() ? 0 : 1;
}
