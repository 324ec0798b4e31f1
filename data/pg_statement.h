// The text pieces of the PostgreSQL source that need no server: named parameters turned into
// the protocol's numbered ones, and messages kept free of secrets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zov {

/// A query with its named parameters numbered: $n in Sql stands for Names[n - 1].
struct TPgStatement {
    std::string Sql;
    std::vector<std::string> Names; ///< as written (":B_Id"), each once
};

/// Numbers the named parameters (":Name") of a query, leaving alone what only looks like
/// one: casts (::), string constants ('...', E'...', $tag$...$tag$), quoted identifiers and
/// comments. Raises EConvertError "parameter $n: parameters are named (:Name)" for a
/// numbered parameter written in the query.
TPgStatement NumberParameters(std::string_view sql);

/// A libpq message with every double-quoted piece replaced by "...": what libpq quotes of a
/// connection string may be a piece of its password.
std::string MaskQuoted(std::string_view message);

/// A message on one line, with each of secrets (when not too short to be told from other
/// text) replaced by "********".
std::string CleanMessage(std::string_view message, const std::vector<std::string>& secrets);

} // namespace zov
