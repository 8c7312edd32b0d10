// Test frames written as PNG files for a person to look at; the tests
// themselves compare bytes, never the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// RGBA8 rows run top to bottom, or bottom to top (as GL reads them back)
// when bottomUp is set. False when the file could not be written.
bool WriteTestPng(const std::string& path, const uint8_t* rgba, size_t width, size_t height, bool bottomUp = false);
