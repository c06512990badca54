#include "decoder/reading_json.h"

#include "decoder/bar_scale.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace ampertrace
{

std::string jsonNumber(double number)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return {buffer.data(), result.ptr};
}

std::string jsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string overloadJson(Overload overload)
{
    return overload == Overload::None ? std::string("false") : jsonString(overloadName(overload));
}

namespace
{
class ObjectWriter
{
public:
    void raw(std::string_view name, const std::string &value)
    {
        m_text += m_text.empty() ? "{" : ",";
        m_text += jsonString(name);
        m_text += ':';
        m_text += value;
    }
    void integer(std::string_view name, long value) { raw(name, std::to_string(value)); }
    void number(std::string_view name, double value) { raw(name, jsonNumber(value)); }
    void boolean(std::string_view name, bool value) { raw(name, value ? "true" : "false"); }
    void text(std::string_view name, std::string_view value) { raw(name, jsonString(value)); }
    void text(std::string_view name, const OptionalText &value)
    {
        raw(name, value ? jsonString(*value) : "null");
    }
    std::string finish() { return m_text + "}"; }

private:
    std::string m_text;
};
} // namespace

std::string readingJson(const Reading &r)
{
    ObjectWriter o;
    o.integer("functionCode", r.functionCode);
    o.integer("rangeCode", r.rangeCode);
    o.integer("digitValue", r.digitValue);
    o.text("digitText", std::string_view(r.digitText));
    o.boolean("overloadFlag", r.overloadFlag);
    o.boolean("negativeFlag", r.negativeFlag);
    o.boolean("dutyFlag", r.dutyFlag);
    o.boolean("relFlag", r.relFlag);
    o.boolean("minFlag", r.minFlag);
    o.boolean("maxFlag", r.maxFlag);
    o.boolean("pminFlag", r.pminFlag);
    o.boolean("pmaxFlag", r.pmaxFlag);
    o.boolean("frequencyFlag", r.frequencyFlag);
    o.boolean("autoFlag", r.autoFlag);
    o.boolean("acFlag", r.acFlag);
    o.boolean("dcFlag", r.dcFlag);
    o.boolean("holdFlag", r.holdFlag);
    o.boolean("altCurrentFlag", r.altCurrentFlag);
    o.text("functionText", r.functionText);
    o.text("gridFunctionText", r.gridFunctionText);
    o.text("rangeText", r.rangeText);
    o.text("unitText", r.unitText);
    o.integer("decimals", r.decimals);
    o.number("fullScale", r.fullScale);
    o.boolean("overRange", r.overRange);
    o.number("value", r.value);
    o.text("valueText", std::string_view(r.valueText));
    o.raw("barLit", r.barLit ? std::to_string(*r.barLit) : "null");
    std::string scale = "[";
    for (const std::string &text : barScaleTexts(r.fullScale, ".")) {
        if (scale.size() > 1)
            scale += ',';
        scale += jsonString(text);
    }
    o.raw("barScale", scale + "]");
    return o.finish();
}

} // namespace ampertrace
