// SPDX-License-Identifier: MIT
// Ignore files: their lines read, their patterns matched, their rules
// stacked folder by folder.
#include "files/ignore.hpp"

#include <array>
#include <bitset>
#include <optional>

namespace fsnap {
namespace {

// One piece of a pattern, as the matcher steps through it.
struct Token {
    enum class Kind {
        literal,   // the byte c
        one,       // "?": any byte but "/"
        set,       // "[...]": a byte of bytes (never "/")
        star,      // "*": any run of bytes without "/"
        globstar,  // "**" between slashes: any run of bytes, "/" too
    };
    Kind kind = Kind::literal;
    char c = 0;
    std::bitset<256> bytes;
};

std::size_t byteOf(char c) { return static_cast<unsigned char>(c); }

// The bytes of the class name between "[:" and ":]"; false for a name that
// is not a class.
bool addClass(std::string_view name, std::bitset<256>& bytes) {
    struct Class {
        std::string_view name;
        bool (*has)(int);
    };
    static constexpr std::array<Class, 12> classes{{
        {"alnum",
         [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }},
        {"alpha", [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }},
        {"blank", [](int c) { return c == ' ' || c == '\t'; }},
        {"cntrl", [](int c) { return c < 32 || c == 127; }},
        {"digit", [](int c) { return c >= '0' && c <= '9'; }},
        {"graph", [](int c) { return c > 32 && c < 127; }},
        {"lower", [](int c) { return c >= 'a' && c <= 'z'; }},
        {"print", [](int c) { return c >= 32 && c < 127; }},
        {"punct",
         [](int c) {
             return c > 32 && c < 127 &&
                    !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
         }},
        {"space", [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
        {"upper", [](int c) { return c >= 'A' && c <= 'Z'; }},
        {"xdigit",
         [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }},
    }};
    for (const auto& known : classes) {
        if (known.name != name) continue;
        for (int c = 0; c < 128; ++c)
            if (known.has(c)) bytes.set(static_cast<std::size_t>(c));
        return true;
    }
    return false;
}

// Reads the "[...]" at glob[at] (at is on the "["), moving at past it;
// nothing when it is not closed or names no known class.
std::optional<Token> readSet(std::string_view glob, std::size_t& at) {
    Token token;
    token.kind = Token::Kind::set;
    std::size_t k = at + 1;
    bool negated = false;
    if (k < glob.size() && (glob[k] == '!' || glob[k] == '^')) {
        negated = true;
        ++k;
    }
    // The first byte is a member even when it is "]".
    for (bool first = true;; first = false) {
        if (k >= glob.size()) return std::nullopt;
        char c = glob[k];
        if (c == ']' && !first) break;
        if (c == '[' && k + 1 < glob.size() && glob[k + 1] == ':') {
            const std::size_t close = glob.find(']', k + 2);
            if (close == std::string_view::npos) return std::nullopt;
            if (close > k + 2 && glob[close - 1] == ':') {
                if (!addClass(glob.substr(k + 2, close - k - 3), token.bytes)) return std::nullopt;
                k = close + 1;
                continue;
            }
            // No ":]" before the "]": the "[" is a byte like another.
        }
        if (c == '\\') {
            if (++k >= glob.size()) return std::nullopt;
            c = glob[k];
        }
        ++k;
        if (k + 1 < glob.size() && glob[k] == '-' && glob[k + 1] != ']') {
            std::size_t h = k + 1;
            if (glob[h] == '\\' && ++h >= glob.size()) return std::nullopt;
            for (std::size_t b = byteOf(c); b <= byteOf(glob[h]); ++b) token.bytes.set(b);
            k = h + 1;
            continue;
        }
        token.bytes.set(byteOf(c));
    }
    if (negated) token.bytes.flip();
    token.bytes.reset('/');
    at = k + 1;
    return token;
}

// The tokens of glob; nothing for a malformed one, which matches nothing.
std::optional<std::vector<Token>> tokensOf(std::string_view glob) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < glob.size();) {
        const char c = glob[i];
        Token token;
        if (c == '\\') {
            if (i + 1 >= glob.size()) return std::nullopt;
            token.c = glob[i + 1];
            i += 2;
        } else if (c == '?') {
            token.kind = Token::Kind::one;
            ++i;
        } else if (c == '*') {
            std::size_t end = i;
            while (end < glob.size() && glob[end] == '*') ++end;
            // Two or more stars are "**" only with a "/" (or an end) on
            // both sides; elsewhere they are one "*". git takes the plain
            // bytes before a pattern's first wildcard apart, so there a
            // "**" before a "/" counts as one at the start ("foo**/bar"
            // matches "foo/x/bar").
            const bool first = glob.find_first_of("*?[\\") == i;
            const bool globstar = end - i >= 2 && (i == 0 || first || glob[i - 1] == '/') &&
                                  (end == glob.size() || glob[end] == '/');
            token.kind = globstar ? Token::Kind::globstar : Token::Kind::star;
            i = end;
        } else if (c == '[') {
            auto set = readSet(glob, i);
            if (!set) return std::nullopt;
            token = *set;
        } else {
            token.c = c;
            ++i;
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Whether the tokens match all of text. From the last token back, row i
// says for each position j whether tokens i.. match text j..; each row
// needs only the next two.
bool tokensMatch(const std::vector<Token>& tokens, std::string_view text) {
    const std::size_t m = text.size();
    std::vector<char> next2(m + 1, 0);
    std::vector<char> next(m + 1, 0);
    std::vector<char> row(m + 1, 0);
    next[m] = 1;  // no tokens match only the end
    for (std::size_t i = tokens.size(); i-- > 0;) {
        const Token& token = tokens[i];
        const bool slashNext =
            i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::literal && tokens[i + 1].c == '/';
        bool going = false;  // a "**" matches from j + 1 on: from j too, with one byte more
        for (std::size_t j = m + 1; j-- > 0;) {
            const bool more = j < m;
            bool match = false;
            switch (token.kind) {
                case Token::Kind::literal:
                    match = more && text[j] == token.c && next[j + 1];
                    break;
                case Token::Kind::one:
                    match = more && text[j] != '/' && next[j + 1];
                    break;
                case Token::Kind::set:
                    match = more && token.bytes.test(byteOf(text[j])) && next[j + 1];
                    break;
                case Token::Kind::star:
                    match = next[j] || (more && text[j] != '/' && row[j + 1]);
                    break;
                case Token::Kind::globstar:
                    // Any run of bytes from j on; or, where it begins,
                    // "**/" stands for no folder at all.
                    going = next[j] || (more && going);
                    match = going || (slashNext && next2[j]);
                    break;
            }
            row[j] = match ? 1 : 0;
        }
        next2.swap(next);
        next.swap(row);
        std::fill(row.begin(), row.end(), 0);
    }
    return next[0] != 0;
}

// A pattern made ready for matching.
struct Compiled {
    IgnorePattern pattern;
    std::optional<std::vector<Token>> tokens;
    // The byte the text must end with (a pattern ending in a plain byte,
    // as most do), to refuse most names without running the matcher.
    std::optional<char> last;
};

Compiled compile(IgnorePattern pattern) {
    Compiled compiled{std::move(pattern), {}, {}};
    compiled.tokens = tokensOf(compiled.pattern.glob);
    if (compiled.tokens && !compiled.tokens->empty() && compiled.tokens->back().kind == Token::Kind::literal)
        compiled.last = compiled.tokens->back().c;
    return compiled;
}

bool compiledMatches(const Compiled& compiled, std::string_view path, bool isFolder) {
    if (!compiled.tokens || (compiled.pattern.folderOnly && !isFolder)) return false;
    std::string_view text = path;
    if (!compiled.pattern.anchored) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    }
    if (compiled.last && (text.empty() || text.back() != *compiled.last)) return false;
    return tokensMatch(*compiled.tokens, text);
}

// Drops the spaces at the end of line that no "\" escapes.
std::string_view withoutTrailingSpaces(std::string_view line) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            kept = ++i + 1;
        } else if (line[i] != ' ') {
            kept = i + 1;
        }
    }
    return line.substr(0, kept);
}

std::optional<IgnorePattern> readLine(std::string_view line) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    line = withoutTrailingSpaces(line);
    IgnorePattern pattern;
    if (!line.empty() && line.front() == '!') {
        pattern.negated = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.folderOnly = true;
        line.remove_suffix(1);
    }
    if (line.find('/') != std::string_view::npos) {
        pattern.anchored = true;
        if (line.front() == '/') line.remove_prefix(1);
    }
    if (line.empty()) return std::nullopt;
    pattern.glob = std::string(line);
    return pattern;
}

}  // namespace

struct IgnoreRules::Level {
    std::shared_ptr<const Level> above;
    std::size_t base = 0;  // the length of path_ in the folder that added it
    std::vector<Compiled> patterns;
};

std::vector<IgnorePattern> readIgnorePatterns(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<IgnorePattern> patterns;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto pattern = readLine(line)) patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

bool globMatches(std::string_view glob, std::string_view text) {
    const auto tokens = tokensOf(glob);
    return tokens && tokensMatch(*tokens, text);
}

bool patternMatches(const IgnorePattern& pattern, std::string_view path, bool isFolder) {
    return compiledMatches(compile(pattern), path, isFolder);
}

bool isEditorBackup(std::string_view name) {
    return name.ends_with('~') || (name.size() >= 3 && name.front() == '#' && name.back() == '#');
}

bool isCacheDirectoryTag(std::string_view text) {
    return text.starts_with("Signature: 8a477f597d28d172789f06886806bc55");
}

IgnoreRules IgnoreRules::adding(std::string_view text) const {
    std::vector<IgnorePattern> read = readIgnorePatterns(text);
    if (read.empty()) return *this;
    auto level = std::make_shared<Level>();
    level->above = level_;
    level->base = path_.size();
    level->patterns.reserve(read.size());
    for (auto& pattern : read) level->patterns.push_back(compile(std::move(pattern)));
    IgnoreRules rules = *this;
    rules.level_ = std::move(level);
    return rules;
}

IgnoreRules IgnoreRules::below(std::string_view name) const {
    IgnoreRules rules = *this;
    if (!level_) return rules;
    rules.path_ += name;
    rules.path_ += '/';
    return rules;
}

bool IgnoreRules::excludes(std::string_view name, bool isFolder) const {
    if (!level_) return false;
    std::string path = path_;
    path += name;
    for (const Level* level = level_.get(); level != nullptr; level = level->above.get()) {
        const std::string_view under = std::string_view(path).substr(level->base);
        // The last line that matches decides.
        for (std::size_t i = level->patterns.size(); i-- > 0;)
            if (compiledMatches(level->patterns[i], under, isFolder))
                return !level->patterns[i].pattern.negated;
    }
    return false;
}

}  // namespace fsnap
