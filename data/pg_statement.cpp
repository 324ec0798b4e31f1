#include "data/pg_statement.h"

#include <zovrtf/exceptions.h>

#include <algorithm>

namespace zov {

namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The end of a name starting at i.
size_t NameEnd(std::string_view sql, size_t i) {
    while (i < sql.size() && IsNameChar(sql[i]))
        ++i;
    return i;
}

// The end of a constant or quoted identifier opened by quote at i: a doubled quote stands for
// itself, and in an E'...' constant a backslash escapes the next character.
size_t QuotedEnd(std::string_view sql, size_t i, char quote, bool backslashes) {
    for (++i; i < sql.size(); ++i) {
        if (backslashes && sql[i] == '\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return sql.size(); // left open: the server reports it
}

// The end of a block comment at i; they nest.
size_t CommentEnd(std::string_view sql, size_t i) {
    int depth = 0;
    while (i < sql.size()) {
        if (sql.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

} // namespace

TPgStatement NumberParameters(std::string_view sql) {
    TPgStatement statement;
    std::string& out = statement.Sql;
    size_t i = 0;
    auto copyTo = [&](size_t end) {
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const bool afterName = i > 0 && IsNameChar(sql[i - 1]);
        if (c == '\'') {
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 (i < 2 || !IsNameChar(sql[i - 2]));
            copyTo(QuotedEnd(sql, i, '\'', escapes));
        } else if (c == '"') {
            copyTo(QuotedEnd(sql, i, '"', false));
        } else if (sql.compare(i, 2, "--") == 0) {
            const size_t eol = sql.find('\n', i);
            copyTo(eol == std::string_view::npos ? sql.size() : eol);
        } else if (sql.compare(i, 2, "/*") == 0) {
            copyTo(CommentEnd(sql, i));
        } else if (c == '$' && !afterName) {
            const size_t tagEnd = NameEnd(sql, i + 1);
            if (tagEnd < sql.size() && sql[tagEnd] == '$' &&
                (tagEnd == i + 1 || IsNameStart(sql[i + 1]))) {
                // A dollar-quoted constant runs to the same tag.
                const std::string_view tag = sql.substr(i, tagEnd + 1 - i);
                const size_t close = sql.find(tag, tagEnd + 1);
                copyTo(close == std::string_view::npos ? sql.size() : close + tag.size());
            } else if (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
                size_t end = i + 1;
                while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
                    ++end;
                throw EConvertError("parameter " + std::string(sql.substr(i, end - i)) +
                                    ": parameters are named (:Name)");
            } else {
                copyTo(i + 1);
            }
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            copyTo(i + 2); // a cast
        } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
            const size_t end = NameEnd(sql, i + 1);
            const std::string name(sql.substr(i, end - i));
            auto at = std::ranges::find(statement.Names, name);
            if (at == statement.Names.end()) {
                statement.Names.push_back(name);
                at = statement.Names.end() - 1;
            }
            out += '$' + std::to_string(at - statement.Names.begin() + 1);
            i = end;
        } else if (IsNameStart(c)) {
            copyTo(NameEnd(sql, i)); // so that a name's inner '$' is not a quote
        } else {
            copyTo(i + 1);
        }
    }
    return statement;
}

std::string MaskQuoted(std::string_view message) {
    std::string masked;
    bool inside = false;
    for (char c : message) {
        if (c == '"') {
            masked += inside ? "...\"" : "\"";
            inside = !inside;
        } else if (!inside) {
            masked += c;
        }
    }
    if (inside) masked += "...";
    return masked;
}

std::string CleanMessage(std::string_view message, const std::vector<std::string>& secrets) {
    std::string text;
    // libpq ends its messages with a line break and indents the hint of a second line.
    for (char c : message) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A very short secret would mask ordinary words; libpq does not echo passwords anyway,
    // this guards against what a later version might.
    constexpr size_t kShortest = 4;
    for (const std::string& secret : secrets) {
        if (secret.size() < kShortest) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "********");
    }
    return text;
}

} // namespace zov
