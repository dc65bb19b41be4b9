// A small JSON value with a bounded reader and a writer, for the debug adapter's messages. The
// reader takes UTF-8 text and refuses anything malformed (with a reason) instead of guessing;
// nesting deeper than kMaxJsonDepth is refused too, so hostile input cannot exhaust the stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

inline constexpr int kMaxJsonDepth = 64;

class Json {
  public:
    enum class Type : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

    Json() = default;
    static Json Bool(bool b);
    static Json Number(double n);
    static Json String(std::string s);
    static Json Array();
    static Json Object();

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::kNull; }
    bool IsObject() const { return type_ == Type::kObject; }
    bool IsArray() const { return type_ == Type::kArray; }
    bool IsString() const { return type_ == Type::kString; }
    bool IsNumber() const { return type_ == Type::kNumber; }

    bool AsBool(bool fallback = false) const { return type_ == Type::kBool ? bool_ : fallback; }
    double AsNumber(double fallback = 0) const {
        return type_ == Type::kNumber ? number_ : fallback;
    }
    // A number that is a whole value within ±2^53; `fallback` for anything else.
    int64_t AsInt(int64_t fallback = 0) const;
    // The text of a string; empty for any other type.
    const std::string& AsString() const;

    // Array elements (empty for other types).
    const std::vector<Json>& items() const { return items_; }
    // Object members in the order they were read or set (empty for other types).
    const std::vector<std::pair<std::string, Json>>& members() const { return members_; }
    // A member of an object; a null value when absent or when this is no object.
    const Json& operator[](std::string_view key) const;
    bool Has(std::string_view key) const;

    // Sets (replacing) an object member; turns a null value into an object first.
    Json& Set(std::string_view key, Json value);
    // Appends to an array; turns a null value into an array first.
    Json& Push(Json value);

    // Compact JSON text. Whole numbers within ±2^53 are written without a fraction; NaN and the
    // infinities become null.
    std::string Dump() const;

  private:
    void DumpTo(std::string& out) const;

    Type type_ = Type::kNull;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

// Reads one JSON value that fills the whole text (white space around it allowed). Empty with a
// reason in `error` for malformed text, invalid escapes, or nesting deeper than kMaxJsonDepth.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

// The text of a JSON string literal (with its quotes) for `s`.
std::string JsonQuote(std::string_view s);

}  // namespace velt
