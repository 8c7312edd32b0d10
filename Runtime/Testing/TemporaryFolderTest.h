// A test fixture owning a fresh folder "/tmp/<prefix>-XXXXXX" (m_Root) for
// each test, removed with all it holds afterwards. Test thread only. A
// derived SetUp/TearDown calls these first/last when it uses the folder.
//
//     class MyTest : public TemporaryFolderTest
//     {
//     protected:
//         MyTest() : TemporaryFolderTest("mirux-mine") {}
//     };
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

inline int RemoveTemporaryFolderNode(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// Removes a folder and everything below it; links are removed, not followed.
inline void RemoveFolderTree(const std::string& path)
{
    nftw(path.c_str(), RemoveTemporaryFolderNode, 16, FTW_DEPTH | FTW_PHYS);
}

class TemporaryFolderTest : public ::testing::Test
{
protected:
    explicit TemporaryFolderTest(const char* prefix) : m_Prefix(prefix) {}

    void SetUp() override
    {
        std::string pattern = "/tmp/" + m_Prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_Root = pattern;
    }

    void TearDown() override
    {
        if (!m_Root.empty())
            RemoveFolderTree(m_Root);
    }

    std::string m_Prefix;
    std::string m_Root;
};
