// TIC files as the tests read them back: the lines compared with the ones
// expected, where a mark stands for our Path line and its time stamps.
#pragma once

#include <string>
#include <vector>

// Stands in the expected lines for our Path line.
constexpr const char* kOwnPathMark = "<own Path line>";

// Compares got with wanted line by line, a kOwnPathMark in wanted matching
// any line that isOwnPath accepts.
void ExpectTicLines(const std::vector<std::string>& got, const std::vector<std::string>& wanted,
                    bool (*isOwnPath)(const std::string& line));
