/*
 * Keeps the bundle's info values in one process-wide map reached through Main. Lookups treat a
 * missing key as empty text, and GetInfoBool reads the stored text as a boolean by scanning its
 * characters by hand.
 */
#include "Platform/Shell/ShellBundle.h"

ShellBundle& ShellBundle::Main()
{
    // A function-local static is built on the first call, and every later call returns the same
    // object.
    static ShellBundle bundle;
    return bundle;
}

bool ShellBundle::HasInfo(const std::string& key) const
{
    return m_Info.find(key) != m_Info.end();
}

std::string ShellBundle::GetInfoString(const std::string& key) const
{
    std::map<std::string, std::string>::const_iterator it = m_Info.find(key);
    return it != m_Info.end() ? it->second : std::string();
}

bool ShellBundle::GetInfoBool(const std::string& key) const
{
    const std::string text = GetInfoString(key);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i == text.size())
        return false;
    const char first = text[i];
    if (first == 'Y' || first == 'y' || first == 'T' || first == 't')
        return true;
    // For "-007" the sign and the zeros are skipped and 7 gives true. For "0" or "+" the scan
    // reaches the end and gives false.
    if (first == '+' || first == '-')
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

void ShellBundle::SetInfo(const std::string& key, const std::string& value)
{
    m_Info[key] = value;
}

void ShellBundle::RemoveInfo(const std::string& key)
{
    m_Info.erase(key);
}
