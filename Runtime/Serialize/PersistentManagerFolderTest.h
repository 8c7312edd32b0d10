// For tests that load serialized files: a fresh temporary folder made the
// data folder, the read thread (when none runs yet) and the persistent
// manager for each test, all undone afterwards. A derived TearDown destroys
// the objects it loaded first, then calls this one.
//
//   class MyLoadTest : public PersistentManagerFolderTest
//   {
//   protected:
//       MyLoadTest() : PersistentManagerFolderTest("mirux-mine") {}
//   };
#pragma once

#include <gtest/gtest.h>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

class PersistentManagerFolderTest : public TemporaryFolderTest
{
protected:
    explicit PersistentManagerFolderTest(const char* prefix) : TemporaryFolderTest(prefix) {}

    void SetUp() override
    {
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_CreatedReadManager = true;
        }
        TemporaryFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_PreviousDataFolder = FileSystem::SetDataFolder(m_Root.c_str());
        ASSERT_EQ(nullptr, GetPersistentManagerPtr());
        InitPersistentManager();
    }

    void TearDown() override
    {
        if (GetPersistentManagerPtr() != nullptr)
            CleanupPersistentManager();
        FileSystem::SetDataFolder(m_PreviousDataFolder.c_str());
        if (m_CreatedReadManager)
            DestroyAsyncReadManager();
        m_CreatedReadManager = false;
        TemporaryFolderTest::TearDown();
    }

    core::string PathOf(const char* name) const { return core::string((m_Root + "/" + name).c_str()); }

    core::string m_PreviousDataFolder;
    bool m_CreatedReadManager = false;
};
