/*
 * Parses and writes JSON. Reader walks the text once with a single position, pos_. Each Value call
 * dispatches on the first character to an object, array, string, number or literal reader. The
 * first failure is kept in error_, and every caller returns empty up the chain. Json holds one
 * value tagged by type_, where only the field for that type is meaningful, and objects keep their
 * members in insertion order. DumpTo writes the value back recursively in compact form.
 */
#include "debug/json.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velt {
namespace {

// Beyond 2^53 not every integer is a double, so AsInt and DumpTo treat only values within this
// bound as whole numbers.
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

// Lookups that miss return references to these statics, so the returned reference stays valid
// without any allocation.
const Json& NullJson() {
    static const Json kNull;
    return kNull;
}

const std::string& EmptyString() {
    static const std::string kEmpty;
    return kEmpty;
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A value must fill the whole text. Example: "1 2" reads 1, then fails at offset 2 with "text
    // after the value".
    std::optional<Json> Document(std::string* error) {
        std::optional<Json> value = Value(0);
        if (value) {
            SkipSpace();
            if (pos_ != text_.size()) Fail("text after the value");
        }
        // This checks error_ rather than the value, so a failure reported after a value was read
        // is still caught.
        if (!error_.empty()) {
            if (error) *error = error_ + " at offset " + std::to_string(pos_);
            return std::nullopt;
        }
        return value;
    }

  private:
    // Keeps only the first reason. Outer readers fail again after an inner one, and would
    // otherwise overwrite the precise cause.
    std::optional<Json> Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return std::nullopt;
    }

    // Does the same as Fail, for helpers that return bool.
    bool Refuse(std::string why) {
        Fail(std::move(why));
        return false;
    }

    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Consumes the word only on an exact match. substr shortens at the end of the text, so a
    // truncated "tru" simply fails.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<Json> Value(int depth) {
        // Depth counts enclosing containers. Example: 64 nested '[' are accepted, and a 65th fails
        // because the innermost one would be read at depth 64.
        if (depth >= kMaxJsonDepth) return Fail("nesting too deep");
        SkipSpace();
        if (pos_ >= text_.size()) return Fail("a value was expected");
        const char c = text_[pos_];
        if (c == '{') return ObjectValue(depth);
        if (c == '[') return ArrayValue(depth);
        if (c == '"') {
            std::string s;
            if (!StringValue(s)) return std::nullopt;
            return Json::String(std::move(s));
        }
        // Only a sign or a digit starts a number; NumberValue then checks the full grammar.
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue();
        // Literals are tried in turn, and anything else, such as "nul", ends in the generic error.
        if (Literal("true")) return Json::Bool(true);
        if (Literal("false")) return Json::Bool(false);
        if (Literal("null")) return Json();
        return Fail("a value was expected");
    }

    std::optional<Json> ObjectValue(int depth) {
        ++pos_;  // '{'
        Json object = Json::Object();
        SkipSpace();
        // The empty object is handled before the loop. A trailing comma, as in {"a":1,}, therefore
        // fails at the member name.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("a member name expected");
            std::string key;
            if (!StringValue(key)) return std::nullopt;
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("':' expected");
            ++pos_;
            std::optional<Json> value = Value(depth + 1);
            if (!value) return std::nullopt;
            // A repeated name replaces the earlier value at its original position, through Set.
            object.Set(key, std::move(*value));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return object;
            }
            return Fail("',' or '}' expected");
        }
    }

    std::optional<Json> ArrayValue(int depth) {
        ++pos_;  // '['
        Json array = Json::Array();
        SkipSpace();
        // A trailing comma, as in [1,], fails because the element after the comma must be a value.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            std::optional<Json> value = Value(depth + 1);
            if (!value) return std::nullopt;
            array.Push(std::move(*value));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return array;
            }
            return Fail("',' or ']' expected");
        }
    }

    bool Hex4(uint32_t& out) {
        // With fewer than four characters left, it fails without reading any.
        if (text_.size() - pos_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            // Each hex digit shifts in four bits. Example: "00e9" gives 0xE9.
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Encodes a code point as one to four UTF-8 bytes. Example: 0xE9 becomes C3 A9.
    static void AppendUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool StringValue(std::string& out) {
        ++pos_;  // '"'
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            // Bytes other than quotes, backslashes and control characters are copied unchanged, so
            // UTF-8 passes through as it is.
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Refuse("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and ends as an unterminated
            // string.
            if (pos_ >= text_.size()) break;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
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
                case 'u': {
                    uint32_t cp = 0;
                    if (!Hex4(cp)) return Refuse("a bad \\u escape");
                    // A low surrogate is accepted only right after a high one, where it is read
                    // below as its pair.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return Refuse("a lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t low = 0;
                        if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return Refuse("a lone high surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return Refuse("a bad escape");
            }
        }
        return Refuse("an unterminated string");
    }

    std::optional<Json> NumberValue() {
        const size_t start = pos_;
        auto digits = [&] {
            const size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        // The grammar is checked by hand first, because from_chars and strtod also accept forms
        // that JSON does not, such as "inf".
        if (text_[pos_] == '-') ++pos_;
        // A leading zero stands alone. In "012" only "0" is read, and the "1" is left over for the
        // caller to refuse.
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            return Fail("a bad number");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return Fail("a bad number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return Fail("a bad number");
        }
        double value = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
#if defined(__cpp_lib_to_chars)
        const auto result = std::from_chars(first, last, value);
        // An out-of-range result becomes an infinity with the number's sign, which Dump writes as
        // null.
        if (result.ec == std::errc::result_out_of_range) {
            value = *first == '-' ? -HUGE_VAL : HUGE_VAL;
        } else if (result.ec != std::errc() || result.ptr != last) {
            return Fail("a bad number");
        }
#else
        // A standard library without floating-point from_chars (the web build's): strtod on
        // the checked text, which is plain JSON number syntax and so reads the same.
        const std::string digitsText(first, last);
        char* end = nullptr;
        errno = 0;
        value = std::strtod(digitsText.c_str(), &end);
        if (end != digitsText.c_str() + digitsText.size()) return Fail("a bad number");
        if (errno == ERANGE) value = *first == '-' ? -HUGE_VAL : HUGE_VAL;
#endif
        return Json::Number(value);
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// Each factory starts from a null Json and sets only the tag and its own field.
Json Json::Bool(bool b) {
    Json j;
    j.type_ = Type::kBool;
    j.bool_ = b;
    return j;
}

Json Json::Number(double n) {
    Json j;
    j.type_ = Type::kNumber;
    j.number_ = n;
    return j;
}

Json Json::String(std::string s) {
    Json j;
    j.type_ = Type::kString;
    j.string_ = std::move(s);
    return j;
}

Json Json::Array() {
    Json j;
    j.type_ = Type::kArray;
    return j;
}

Json Json::Object() {
    Json j;
    j.type_ = Type::kObject;
    return j;
}

int64_t Json::AsInt(int64_t fallback) const {
    // Example: 3.0 gives 3, while 3.5, NaN, 1e16 or a string give the fallback.
    if (type_ != Type::kNumber || !std::isfinite(number_) || std::trunc(number_) != number_ ||
        std::fabs(number_) > kMaxExactInteger)
        return fallback;
    return static_cast<int64_t>(number_);
}

const std::string& Json::AsString() const {
    // Returns a reference, so other types get the shared empty string rather than a temporary.
    return type_ == Type::kString ? string_ : EmptyString();
}

const Json& Json::operator[](std::string_view key) const {
    // Searches the members linearly, in order.
    if (type_ == Type::kObject)
        for (const auto& [name, value] : members_)
            if (name == key) return value;
    return NullJson();
}

bool Json::Has(std::string_view key) const {
    if (type_ == Type::kObject)
        for (const auto& member : members_)
            if (member.first == key) return true;
    return false;
}

Json& Json::Set(std::string_view key, Json value) {
    // A value of any other type stays unchanged and ignores the member.
    if (type_ == Type::kNull) type_ = Type::kObject;
    if (type_ != Type::kObject) return *this;
    for (auto& [name, v] : members_) {
        if (name == key) {
            v = std::move(value);
            return *this;
        }
    }
    members_.emplace_back(std::string(key), std::move(value));
    return *this;
}

Json& Json::Push(Json value) {
    // A value that is neither an array nor null ignores the push.
    if (type_ == Type::kNull) type_ = Type::kArray;
    if (type_ == Type::kArray) items_.push_back(std::move(value));
    return *this;
}

// Escapes only quotes, backslashes and control characters. Bytes of 0x80 and above are copied
// unchanged, so UTF-8 text stays as it is.
std::string JsonQuote(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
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
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Items and members are written in stored order, with no spaces.
void Json::DumpTo(std::string& out) const {
    switch (type_) {
        case Type::kNull:
            out += "null";
            return;
        case Type::kBool:
            out += bool_ ? "true" : "false";
            return;
        case Type::kNumber: {
            if (!std::isfinite(number_)) {
                out += "null";
            } else if (std::trunc(number_) == number_ && std::fabs(number_) <= kMaxExactInteger) {
                out += std::to_string(static_cast<int64_t>(number_));
            } else {
                char buf[32];
                // 17 significant digits are enough for the text to read back as the same double.
                // Example: 0.1 becomes 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", number_);
                out += buf;
            }
            return;
        }
        case Type::kString:
            out += JsonQuote(string_);
            return;
        case Type::kArray:
            out += '[';
            for (size_t i = 0; i < items_.size(); ++i) {
                if (i) out += ',';
                items_[i].DumpTo(out);
            }
            out += ']';
            return;
        case Type::kObject:
            out += '{';
            for (size_t i = 0; i < members_.size(); ++i) {
                if (i) out += ',';
                out += JsonQuote(members_[i].first);
                out += ':';
                members_[i].second.DumpTo(out);
            }
            out += '}';
            return;
    }
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out);
    return out;
}

// Builds a fresh Reader for each call, so no state carries over between parses.
std::optional<Json> ParseJson(std::string_view text, std::string* error) {
    return Reader(text).Document(error);
}

}  // namespace velt
