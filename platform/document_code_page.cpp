// Code pages of documents, single- and double-byte, as tables built once from ICU converters.
#include "platform/code_page.h"

#include <unicode/ucnv.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zov {

namespace {

// The ICU converter of a Windows or Mac code page. ICU has no Mac double-byte tables; the
// Windows code pages they grew from read their text as word processors read it.
UConverter* OpenConverter(int codePage) {
    const std::string number = std::to_string(codePage);
    std::vector<std::string> names{"windows-" + number, "ibm-" + number, "cp" + number};
    if (codePage == 10000) names = {"macintosh"};
    if (codePage == 10001) names = {"windows-932"};
    if (codePage == 10002) names = {"windows-950"};
    if (codePage == 10003) names = {"windows-949"};
    if (codePage == 10008) names = {"windows-936"};
    for (const std::string& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(name.c_str(), &status);
        if (U_SUCCESS(status) && cnv != nullptr) {
            if (ucnv_getMaxCharSize(cnv) <= 2) return cnv;
            ucnv_close(cnv);
        }
    }
    return nullptr;
}

// The one character that bytes decode to, 0 when they decode to none or to more; truncated
// tells whether they only begin a character.
char16_t Decode(UConverter* cnv, const char* bytes, int32_t count, bool* truncated = nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    UChar out[4];
    const int32_t n = ucnv_toUChars(cnv, out, 4, bytes, count, &status);
    if (truncated != nullptr) *truncated = status == U_TRUNCATED_CHAR_FOUND;
    return U_SUCCESS(status) && n == 1 ? static_cast<char16_t>(out[0]) : char16_t{0};
}

} // namespace

TDocumentCodePage::TDocumentCodePage(int codePage) : FCodePage(codePage) {
    UConverter* cnv = OpenConverter(codePage);
    if (cnv == nullptr) return;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> guard(cnv, &ucnv_close);
    const bool doubleByte = ucnv_getMaxCharSize(cnv) == 2;
    int16_t leads = 0;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        bool truncated = false;
        FSingle[b] = Decode(cnv, &byte, 1, &truncated);
        FLead[b] = doubleByte && truncated;
        FLeadRank[b] = FLead[b] ? leads++ : int16_t{-1};
    }
    FDouble.assign(static_cast<size_t>(leads) * 256, char16_t{0});
    for (int lead = 0; lead < 256; ++lead) {
        if (!FLead[lead]) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            FDouble[static_cast<size_t>(FLeadRank[lead]) * 256 + static_cast<size_t>(trail)] =
                Decode(cnv, pair, 2);
        }
    }
}

char16_t TDocumentCodePage::CharOf(uint8_t lead, uint8_t trail) const {
    if (!FLead[lead]) return 0;
    return FDouble[static_cast<size_t>(FLeadRank[lead]) * 256 + trail];
}

std::shared_ptr<const TDocumentCodePage> TDocumentCodePage::Find(int codePage) {
    static std::mutex m;
    static std::map<int, std::shared_ptr<const TDocumentCodePage>> known;
    std::lock_guard lock(m);
    auto it = known.find(codePage);
    if (it == known.end()) {
        auto table = std::make_shared<const TDocumentCodePage>(codePage);
        // A code page ICU lacks reads no byte at all: remembered as unknown.
        if (table->CharOf(uint8_t{'a'}) != u'a') table.reset();
        it = known.emplace(codePage, std::move(table)).first;
    }
    return it->second;
}

} // namespace zov
