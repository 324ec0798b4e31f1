// Datasets read from CSV text (RFC 4180): the first row names the fields.
#pragma once

#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>

#include <memory>
#include <string>
#include <string_view>

namespace zov {

/// Reads a CSV file into a dataset called name. The first row holds the field names, each
/// with an optional type suffix (":number", ":boolean", ":date", ":datetime", ":string",
/// ":graphic"); untyped columns take the type all their values share; empty cells are null.
/// A graphic cell names a picture file, relative to the CSV file's directory.
/// Raises EIOError naming the file, the line and the column of the first fault. Fields are
/// separated by delimiter (";" for semicolon exports); EIOError when it is a double quote, CR
/// or LF.
std::unique_ptr<TZovMemDataSet> LoadCsvFile(const String& name, const std::string& path,
                                            char delimiter = ',');

/// Opens a CSV file as a dataset called name that reads its records from the file as it
/// moves, holding only the current one: fields, types and messages as LoadCsvFile. When a
/// column has no type suffix, a first pass reads the whole file for the types, checking every
/// record and counting them; when every column has one, a fault later in the file is raised
/// when the dataset reaches it.
std::unique_ptr<TZovStreamDataSet> OpenCsvFile(const String& name, const std::string& path,
                                               char delimiter = ',');

/// Reads CSV bytes (UTF-8, an optional byte-order mark) into a dataset called name;
/// sourceName stands for the file in messages and relative picture paths start at baseDir.
std::unique_ptr<TZovMemDataSet> LoadCsvText(const String& name, std::string_view bytes,
                                            const std::string& sourceName,
                                            const std::string& baseDir = std::string(),
                                            char delimiter = ',');

} // namespace zov
