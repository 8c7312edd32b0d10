// A base for classes whose objects own something that must not be duplicated
// (an open file, a registration): copying and assignment are refused at
// compile time.
#pragma once

class NonCopyable
{
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};
