// The line syntax of definition tables: fields separated by "," or ":", integers with an optional
// "-" and "$" for hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// Field n (from 0) of a line; leading spaces and tabs of the line are ignored, nothing inside a
// field is trimmed. Empty when the line has fewer than n separators.
std::string Field(std::string_view text, int n);
// As Field, but "_EOL_" when the line is empty or has no field n.
std::string FieldOrEnd(std::string_view text, int n);
// ParseInt of field n; 0 when there is no such field.
int IntField(std::string_view text, int n);
// Decimal, or hexadecimal after "$"; a leading "-" negates. Reading stops at the first character
// that is not a digit of the base; a text that does not start with a number gives 0.
int ParseInt(std::string_view text);

}  // namespace velt
