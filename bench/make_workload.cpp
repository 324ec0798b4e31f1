// Writes the invoice workload of the end-to-end benchmark: N order lines with a fixed seed,
// as a CSV file and as an SQLite database, so both sources render the same records.
// Usage: zovrtf_workload N DIR   (writes DIR/lines-N.csv and DIR/lines-N.db)
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

// Names with letters outside ASCII and outside the ANSI code page, and with the characters
// that RTF must escape.
constexpr std::array kNames{
    "Zoë Ångström", "Jürgen Weiß",      "Seán O'Brien",     "Łukasz Żółć",
    "Ærø Fiskeri",  "Café {Curly} Ltd", "Back\\slash & Co", "Ηλίας Παπαδόπουλος",
    "Иван Петров",  "山田 太郎",        "Plain Name",       "Brace}{Mixed\\Name",
};
// Written to the CSV without quoting, so an entry must hold no comma, double quote or line break.
constexpr std::array kItems{"Oak desk", "Chair", "Lamp", "Cable tray", "Monitor arm", "Shelf"};

struct TLine {
    int64_t No;
    std::string Name, Item, Day;
    int64_t Qty;
    double Price;
};

// Every draw advances the shared engine, so an added, removed or moved draw changes this record
// and those after it.
TLine MakeLine(std::mt19937& random, int64_t no) {
    // Raw engine output only: the distributions of the standard library differ between
    // implementations, the engine's sequence does not.
    TLine line;
    line.No = no;
    line.Name = kNames[random() % kNames.size()];
    line.Item = kItems[random() % kItems.size()];
    line.Qty = static_cast<int64_t>(random() % 20) + 1;
    // Whole hundredths from 0.00 to 999.99: a draw of 1234567 leaves 34567, which gives 345.67.
    line.Price = static_cast<double>(random() % 100000) / 100.0;
    // Ten characters and the terminating null; days stop at 28 so that the date exists in every
    // month.
    char day[11];
    std::snprintf(day, sizeof day, "2026-%02u-%02u", static_cast<unsigned>(random() % 12 + 1),
                  static_cast<unsigned>(random() % 28 + 1));
    line.Day = day;
    return line;
}

// Doubles each inner quote and wraps the whole, so a"b becomes "a""b"; backslashes and braces pass
// unchanged.
std::string CsvQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// SQLITE_DONE counts as success because stepping an INSERT ends with it, while the other calls
// return SQLITE_OK.
bool Check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return true;
    std::cerr << "zovrtf_workload: " << what << ": " << sqlite3_errmsg(db) << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int64_t count = 0;
    if (argc != 3 ||
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), count).ec !=
            std::errc() ||
        count < 1) {
        std::cerr << "usage: zovrtf_workload N DIR\n";
        return 2;
    }
    const std::string base = std::string(argv[2]) + "/lines-" + argv[1];
    std::ofstream csv(base + ".csv", std::ios::binary | std::ios::trunc);
    if (!csv) {
        std::cerr << "zovrtf_workload: cannot write " << base << ".csv\n";
        return 1;
    }
    // A database left by an earlier run would make CREATE TABLE fail; the result is ignored
    // because there may be none.
    std::remove((base + ".db").c_str());
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // The chain stops at the first failure, leaving insert null if it was not prepared. BEGIN
    // follows CREATE TABLE, so one transaction holds all the inserts and spares a commit per row.
    bool ok = Check(sqlite3_open((base + ".db").c_str(), &db), db, "open") &&
              Check(sqlite3_exec(db,
                                 "CREATE TABLE lines (No INTEGER, Name TEXT, Item TEXT, "
                                 "Qty INTEGER, Price REAL, Day DATE); BEGIN",
                                 nullptr, nullptr, nullptr),
                    db, "create") &&
              Check(sqlite3_prepare_v2(db, "INSERT INTO lines VALUES (?, ?, ?, ?, ?, ?)", -1,
                                       &insert, nullptr),
                    db, "prepare");

    csv << "No:number,Name,Item,Qty:number,Price:number,Day:date\n";
    std::mt19937 random(20260315);
    for (int64_t no = 1; ok && no <= count; ++no) {
        const TLine line = MakeLine(random, no);
        char price[32];
        // Keeps both decimals in the CSV, 2.5 as 2.50; the database gets the double itself.
        std::snprintf(price, sizeof price, "%.2f", line.Price);
        csv << line.No << ',' << CsvQuoted(line.Name) << ',' << line.Item << ',' << line.Qty << ','
            << price << ',' << line.Day << '\n';
        // Parameters count from 1 and follow the column order of CREATE TABLE.
        sqlite3_bind_int64(insert, 1, line.No);
        sqlite3_bind_text(insert, 2, line.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, line.Item.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, line.Qty);
        sqlite3_bind_double(insert, 5, line.Price);
        sqlite3_bind_text(insert, 6, line.Day.c_str(), -1, SQLITE_TRANSIENT);
        // The statement must be reset before the next round can bind new values to it.
        ok = Check(sqlite3_step(insert), db, "insert") && Check(sqlite3_reset(insert), db, "reset");
    }
    // Must come before sqlite3_close, which refuses to close with a live statement; null is a
    // no-op.
    sqlite3_finalize(insert);
    // Skipped after a failure, so closing rolls the inserts back and leaves the table empty.
    ok = ok && Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    // Closing flushes the buffer, so a late write error shows in the stream state tested next.
    csv.close();
    if (!ok || !csv) {
        std::cerr << "zovrtf_workload: writing " << base << " failed\n";
        return 1;
    }
    return 0;
}
