// Builds an SQLite database from an SQL script, replacing any earlier file, so that the
// examples need no sqlite3 program at build time.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zovrtf_make_db SCRIPT.sql DATABASE\n";
        return 2;
    }
    std::ifstream script(argv[1], std::ios::binary);
    if (!script) {
        std::cerr << "zovrtf_make_db: cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::string sql{std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()};
    // Written beside the target and renamed, so an interrupted build leaves no half database.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::remove(tmp.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open(tmp.c_str(), &db);
    char* error = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::cerr << "zovrtf_make_db: " << argv[1] << ": " << (error ? error : sqlite3_errmsg(db))
                  << '\n';
        sqlite3_free(error);
        sqlite3_close(db);
        std::remove(tmp.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::cerr << "zovrtf_make_db: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
