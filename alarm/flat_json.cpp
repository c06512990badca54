#include "alarm/flat_json.h"

#include <cmath>

namespace ampertrace
{

namespace
{

class FlatObjectParser
{
public:
    explicit FlatObjectParser(std::string_view text) : m_text(text) {}

    // Every field of the object, or none when the text is not one flat
    // object with nothing after it.
    std::optional<FlatJsonObject> parse()
    {
        FlatJsonObject fields;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (!take('}')) {
            do {
                skipSpace();
                std::string name;
                if (!string(name))
                    return std::nullopt;
                skipSpace();
                if (!take(':'))
                    return std::nullopt;
                skipSpace();
                std::optional<FlatJsonValue> v = value();
                if (!v || !fields.emplace(std::move(name), std::move(*v)).second)
                    return std::nullopt; // not a value, or a name given twice
                skipSpace();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipSpace();
        if (m_at != m_text.size())
            return std::nullopt;
        return fields;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
    bool take(char c)
    {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool takeWord(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    std::optional<FlatJsonValue> value()
    {
        switch (peek()) {
        case '"': {
            std::string s;
            if (!string(s))
                return std::nullopt;
            return FlatJsonValue(std::move(s));
        }
        case 'n':
            return takeWord("null") ? std::optional<FlatJsonValue>(nullptr) : std::nullopt;
        case 't':
            return takeWord("true") ? std::optional<FlatJsonValue>(true) : std::nullopt;
        case 'f':
            return takeWord("false") ? std::optional<FlatJsonValue>(false) : std::nullopt;
        default:
            return number();
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<FlatJsonValue> number()
    {
        const std::size_t start = m_at;
        take('-');
        if (!digits(true))
            return std::nullopt;
        if (take('.') && !digits(false))
            return std::nullopt;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits(false))
                return std::nullopt;
        }
        return FlatJsonValue(JsonNumberText{m_text.substr(start, m_at - start)});
    }
    bool digits(bool integerPart)
    {
        const std::size_t start = m_at;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_at;
        if (m_at == start)
            return false;
        // No leading zeros in the integer part.
        return !integerPart || m_text[start] != '0' || m_at - start == 1;
    }

    bool string(std::string &out)
    {
        if (!take('"'))
            return false;
        while (!atEnd()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false;
            switch (m_text[m_at++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!escapedCharacter(out))
                    return false;
                break;
            default:
                return false;
            }
        }
        return false; // no closing quote
    }

    std::optional<char32_t> hex4()
    {
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return std::nullopt;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return code;
    }

    // After \u: one character, or a surrogate pair; written as UTF-8.
    bool escapedCharacter(std::string &out)
    {
        std::optional<char32_t> code = hex4();
        if (!code || (*code >= 0xDC00 && *code <= 0xDFFF))
            return false;
        if (*code >= 0xD800 && *code <= 0xDBFF) {
            if (!takeWord("\\u"))
                return false;
            const std::optional<char32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return false;
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        }
        const char32_t c = *code;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<FlatJsonObject> parseFlatJsonObject(std::string_view text)
{
    return FlatObjectParser(text).parse();
}

const FlatJsonValue *jsonField(const FlatJsonObject &fields, std::string_view name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

const std::string *jsonText(const FlatJsonObject &fields, std::string_view name)
{
    const FlatJsonValue *v = jsonField(fields, name);
    return v ? std::get_if<std::string>(v) : nullptr;
}

std::optional<double> jsonDouble(const FlatJsonValue &v)
{
    const JsonNumberText *n = std::get_if<JsonNumberText>(&v);
    if (!n)
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(n->text.data(), n->text.data() + n->text.size(), value);
    if (error != std::errc() || end != n->text.data() + n->text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace ampertrace
