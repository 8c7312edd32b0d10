// The on-screen keyboard's character filter: typed or pasted text is
// refused as a whole when any of its composed character sequences is
// pictographic (symbols in the supplementary planes U+1D000 to U+1F9FF,
// keycap sequences, and the listed pictographic symbols of the basic plane).
//
//   KeyboardTextHasPictograph(ShellUtf8ToUtf16("a"));               // false
//   KeyboardTextHasPictograph(ShellUtf8ToUtf16("1\xE2\x83\xA3"));   // true
#pragma once

#include <cstddef>
#include <string>

// A composed character sequence: a code point with the combining marks,
// variation selectors and enclosing marks that follow it.
bool KeyboardSequenceIsPictograph(const char16_t* units, size_t count);
bool KeyboardTextHasPictograph(const std::u16string& text);
