// Shared pieces of the value tests: pinned format settings.
#pragma once

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <memory>

namespace zov::test {

/// The fixed English profile: "." decimals, M/d/yyyy, h:nn:ss AMPM.
inline TFormatSettings DotSettings() {
    return TFormatSettings::Fixed();
}

/// A comma-decimal profile written out: "," decimals, dd.mm.yyyy, hh:nn:ss.
inline TFormatSettings CommaSettings() {
    TFormatSettings fs = TFormatSettings::Fixed();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    fs.DateSeparator = u'.';
    fs.ShortDateFormat = u"dd.mm.yyyy";
    fs.LongTimeFormat = u"hh:nn:ss";
    return fs;
}

/// Pins the process-wide settings for a test and restores them afterwards. The report is
/// made after the settings are pinned, so its locale snapshot agrees with them.
class TVariablesTest : public ::testing::Test {
protected:
    void SetUp() override { UseSettings(DotSettings()); }
    void TearDown() override {
        FReport.reset();
        SetDefaultFormatSettings(FSaved);
    }
    /// Pins settings and makes a fresh report under them.
    void UseSettings(const TFormatSettings& fs) {
        SetDefaultFormatSettings(fs);
        FReport = std::make_unique<TZovRTF>();
    }
    TZovRTF& Report() { return *FReport; }
    /// Appends a row as a host editing the list would.
    void AddRow(std::u16string_view text, TZovDataType t = zovdtUnknown) {
        FReport->VarList().Add(String(text), t);
    }

private:
    TFormatSettings FSaved = DefaultFormatSettings();
    std::unique_ptr<TZovRTF> FReport;
};

} // namespace zov::test
