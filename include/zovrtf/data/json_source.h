// Datasets read from JSON: an array of flat objects, one record per object.
#pragma once

#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>

#include <memory>
#include <string>
#include <string_view>

namespace zov {

/// Reads a JSON file holding an array of flat objects into a dataset called name. Fields are
/// the keys in order of first appearance (a key missing from an object is null); a key may
/// carry a type suffix as a CSV column name does. Untyped fields take the type of their
/// values: integers ftLargeint, numbers ftFloat, booleans ftBoolean, strings ftString or,
/// when all are ISO dates, ftDate or ftDateTime. Raises EIOError naming the file, the record
/// and the field of the first fault.
std::unique_ptr<TZovMemDataSet> LoadJsonFile(const String& name, const std::string& path);

/// Opens a JSON file as a dataset called name that reads its records from the file as it
/// moves, holding only the current one: fields, types and messages as LoadJsonFile. A first
/// pass reads the whole file for the fields and their types, checking every record and
/// counting them.
std::unique_ptr<TZovStreamDataSet> OpenJsonFile(const String& name, const std::string& path);

/// Reads JSON text (UTF-8) into a dataset called name; sourceName stands for the file in
/// messages and relative picture paths start at baseDir.
std::unique_ptr<TZovMemDataSet> LoadJsonText(const String& name, std::string_view text,
                                             const std::string& sourceName,
                                             const std::string& baseDir = std::string());

} // namespace zov
