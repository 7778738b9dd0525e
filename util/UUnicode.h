// Unicode text helpers over UTF-8: case folding and comparison without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace ostrella {

// Full Unicode case folding of UTF-8 text ("Größe" and "GRÖSSE" fold alike).
// Invalid UTF-8 sequences are kept byte for byte.
std::string FoldCase(std::string_view text);

// True when both texts are equal without regard to case (Unicode, not ASCII only).
bool SameText(std::string_view a, std::string_view b);

// Unicode upper and lower case of UTF-8 text.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// True when every byte sequence of the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace ostrella
