// Writes the template of the compile benchmark and its one-record CSV, for measuring the
// compile pass of the zovrtf command (bench/compile_check.sh).
// Usage: zovrtf_dense_template MEGABYTES TEMPLATE CSV
#include "dense_template.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MEGABYTES TEMPLATE CSV\n", argv[0]);
        return 2;
    }
    const auto bytes = static_cast<std::size_t>(std::strtod(argv[1], nullptr) * 1024 * 1024);
    std::ofstream tpl(argv[2], std::ios::binary);
    tpl << zov::bench::DenseTemplate(bytes);
    std::ofstream csv(argv[3], std::ios::binary);
    csv << zov::bench::DenseTemplateCsv();
    tpl.close();
    csv.close();
    if (!tpl || !csv) {
        std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], argv[2], argv[3]);
        return 1;
    }
    return 0;
}
