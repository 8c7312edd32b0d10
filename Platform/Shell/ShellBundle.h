// The application bundle's information: text values by key (as
// "UIStatusBarHidden" or "UIStatusBarStyle"), filled by the application at
// launch. Main thread.
#pragma once

#include <map>
#include <string>

class ShellBundle
{
public:
    static ShellBundle& Main();

    bool HasInfo(const std::string& key) const;
    // Empty when the key is missing.
    std::string GetInfoString(const std::string& key) const;
    // The platform's reading of a text as a boolean: true when it starts
    // (after blanks) with Y, y, T or t, or with a digit 1 to 9 after an
    // optional sign and zeros; false when missing.
    bool GetInfoBool(const std::string& key) const;
    void SetInfo(const std::string& key, const std::string& value);
    void RemoveInfo(const std::string& key);

private:
    std::map<std::string, std::string> m_Info;
};
