// Helpers of the demonstration program's tests.
#pragma once

#include <zovrtf/settings.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace zov::demo::test {

/// A fresh directory made the current one while the object lives; the old one is restored
/// and the directory removed afterwards.
class TScratchCwd {
public:
    TScratchCwd();
    ~TScratchCwd();
    TScratchCwd(const TScratchCwd&) = delete;
    TScratchCwd& operator=(const TScratchCwd&) = delete;
    /// The directory.
    QString Path() const { return FDir.path(); }
    /// A path inside the directory.
    QString File(const QString& name) const { return FDir.filePath(name); }
    /// The names of the files in the directory, sorted.
    QStringList Entries() const;

private:
    QTemporaryDir FDir;
    QString FOld;
};

/// One call of the shell opener.
struct TOpenCall {
    QString FileName;
    int ShowCmd = 0;
};

/// Replaces the shell opener by one that records its calls and answers Result; the default
/// opener is back when the object goes away.
class TRecordingOpener {
public:
    explicit TRecordingOpener(int result = 42);
    ~TRecordingOpener();
    TRecordingOpener(const TRecordingOpener&) = delete;
    TRecordingOpener& operator=(const TRecordingOpener&) = delete;
    /// The calls so far.
    const std::vector<TOpenCall>& Calls() const { return FCalls; }

private:
    std::vector<TOpenCall> FCalls;
};

/// A picture group of an RTF document: its numeric control words and its data size.
struct TPictGroup {
    std::map<std::string, long> Words; ///< control word (without "\") to parameter
    size_t BinBytes = 0;               ///< raw bytes announced by "\bin"
    size_t HexDigits = 0;              ///< hexadecimal digits of the data
};

/// The picture groups of an RTF document, read with "\bin" data skipped by its count.
std::vector<TPictGroup> PictureGroups(const std::string& rtf);

/// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const QString& fileName);

} // namespace zov::demo::test
