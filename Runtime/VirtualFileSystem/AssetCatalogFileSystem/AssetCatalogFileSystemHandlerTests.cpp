/*
 * Tests the read-only asset-catalog handler against a real folder. Before each test the fixture
 * builds a catalog folder under a temporary root and fills it: a 120-byte asset whose byte i holds
 * i, a nested asset, an empty asset, and a file beside the catalog. It then mounts a new handler
 * under "res:", and afterwards unmounts and deletes it. Most tests call the handler directly
 * through entries made from "res:" paths. The last test goes through the file system's FindHandler
 * and a FileAccessor, to show that the mount routes prefixed paths to this handler.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/AssetCatalogFileSystem/AssetCatalogFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
class AssetCatalogTest : public TemporaryFolderTest
{
protected:
    AssetCatalogTest() : TemporaryFolderTest("mirux-catalog") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        // m_Root comes from TemporaryFolderTest. Both folders must be new, so a mkdir that fails
        // stops SetUp before the handler is made.
        m_Catalog = m_Root + "/DataAssets";
        ASSERT_EQ(0, mkdir(m_Catalog.c_str(), 0700));
        ASSERT_EQ(0, mkdir((m_Catalog + "/levels").c_str(), 0700));
        std::string bytes;
        // Byte i holds i, so a read that starts at offset k must begin with byte k; the ReadAt
        // test checks buffer[0] against its offset.
        for (int i = 0; i < 120; ++i)
            bytes += static_cast<char>(i);
        WriteFile(m_Catalog + "/level.bytes", bytes);
        WriteFile(m_Catalog + "/levels/a", "nested");
        WriteFile(m_Catalog + "/empty", "");
        // Beside the catalog, where no asset name may reach.
        WriteFile(m_Root + "/secret", "outside");
        // The handler is created only after the files exist. A failed Mount aborts SetUp, so no
        // test body runs on an unmounted handler.
        m_Handler = new AssetCatalogFileSystemHandler("res:", m_Catalog.c_str());
        ASSERT_TRUE(GetFileSystem()->Mount(m_Handler));
    }

    void TearDown() override
    {
        // Unmount comes before delete, so the file system never keeps a pointer to a destroyed
        // handler.
        GetFileSystem()->Unmount(m_Handler);
        delete m_Handler;
        TemporaryFolderTest::TearDown();
    }

    // In a void helper, ASSERT_NE only returns from the helper: a failed fopen marks the test
    // failed but the caller carries on.
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        // Writing zero bytes still leaves the file created by fopen, which gives the "empty"
        // asset.
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    // The handler is mounted for every test, so entries of "res:" paths are its own.
    FileEntryData Entry(const char* path)
    {
        FileEntryData entry(path);
        // This is EXPECT, not ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(m_Handler, entry.GetHandler());
        return entry;
    }

    std::string m_Catalog;
    AssetCatalogFileSystemHandler* m_Handler = nullptr;
};

TEST_F(AssetCatalogTest, AssetNamesSkipThePrefixAndLeadingSlashes)
{
    struct { const char* path; const char* name; } cases[] = {
        { "res:level.bytes", "level.bytes" },
        { "res:/level.bytes", "level.bytes" },
        { "res:///levels/a", "levels/a" },
        { "res:", "" },
        { "re", "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, m_Handler->GetAssetName(c.path)) << c.path;

    // A path is handled only if it starts with the whole prefix: "/res:x" starts with "/", and
    // "re" is shorter than "res:".
    EXPECT_TRUE(m_Handler->CanHandlePath("res:x"));
    EXPECT_FALSE(m_Handler->CanHandlePath("/res:x"));
    EXPECT_FALSE(m_Handler->CanHandlePath("re"));
    EXPECT_TRUE(m_Handler->IsAbsolutePath("res:/x"));
    EXPECT_STREQ("AssetCatalog", m_Handler->Name());
}

TEST_F(AssetCatalogTest, BothSpellingsOpenTheSameAssetAndReadItsBytes)
{
    // Both spellings reduce to the name "level.bytes", so each pass opens the same 120-byte asset.
    for (const char* path : { "res:/level.bytes", "res:level.bytes" })
    {
        FileEntryData entry = Entry(path);
        ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0)) << path;
        EXPECT_EQ(120u, m_Handler->Size(entry));
        unsigned char buffer[4] = {};
        uint64_t read = 0;
        ASSERT_TRUE(m_Handler->Read(entry, 4, buffer, read));
        EXPECT_EQ(4u, read);
        // buffer[3] is 3 because byte i of this asset holds i.
        EXPECT_EQ(3, buffer[3]);
        EXPECT_EQ(4u, m_Handler->Tell(entry));
        EXPECT_TRUE(m_Handler->Close(entry));
        // Close clears the entry's handle, so a second Close finds nothing open and answers false.
        EXPECT_EQ(nullptr, entry.GetFileHandle());
        EXPECT_FALSE(m_Handler->Close(entry));
    }
}

TEST_F(AssetCatalogTest, ReadAtStopsAtTheEndWithoutWrapping)
{
    // Each row gives offset, requested size, expected bytes read and expected position after the
    // read. Worked example: offset 90 with size 100 leaves 120 - 90 = 30 bytes, and the position
    // ends at 120. Offset 200 is past the end, so it reads nothing and stays at 200. For {10,
    // UINT64_MAX - 5}, offset + size wraps to 4, yet the test expects 120 - 10 = 110 bytes.
    struct { uint64_t offset; uint64_t size; uint64_t count; uint64_t position; } cases[] = {
        { 90, 100, 30, 120 },
        { 200, 10, 0, 200 },
        { 120, 5, 0, 120 },
        { 0, 120, 120, 120 },
        // offset + size wraps past zero: still only what is left.
        { 10, UINT64_MAX - 5, 110, 120 },
        { 1, UINT64_MAX, 119, 120 },
    };
    FileEntryData entry = Entry("res:level.bytes");
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    for (const auto& c : cases)
    {
        unsigned char buffer[120] = {};
        // read starts at 77 so a call that leaves it untouched can be told apart from one that
        // sets it to zero.
        uint64_t read = 77;
        ASSERT_TRUE(m_Handler->ReadAt(entry, c.offset, c.size, buffer, read)) << c.offset;
        EXPECT_EQ(c.count, read) << c.offset;
        EXPECT_EQ(c.position, m_Handler->Tell(entry)) << c.offset;
        if (c.count > 0)
        {
            EXPECT_EQ(static_cast<unsigned char>(c.offset), buffer[0]);
        }
    }
    m_Handler->Close(entry);

    uint64_t read = 77;
    unsigned char byte = 0;
    // Once closed, the entry has no handle: ReadAt fails and leaves bytesRead at 77.
    EXPECT_FALSE(m_Handler->ReadAt(entry, 0, 1, &byte, read));
    EXPECT_EQ(77u, read);
}

TEST_F(AssetCatalogTest, SeekByOriginKeepsWithinTheAsset)
{
    // Each row gives the start position, the seek arguments, the expected result and the position
    // afterwards. From the end, 20 gives 120 - 20 = 100. From the start, 120 (the exact end) is
    // allowed but 121 fails and the position stays 0. From 50, -60 would reach -10 and fails,
    // keeping 50, while -20 gives 30.
    struct { int64_t start; int64_t offset; int origin; bool ok; uint64_t position; } cases[] = {
        { 0, 20, kFileOriginEnd, true, 100 },
        { 0, 121, kFileOriginBegin, false, 0 },
        { 0, 120, kFileOriginBegin, true, 120 },
        { 50, 30, kFileOriginCurrent, true, 80 },
        { 50, -60, kFileOriginCurrent, false, 50 },
        { 50, -20, kFileOriginCurrent, true, 30 },
        { 0, -1, kFileOriginBegin, false, 0 },
        { 0, -1, kFileOriginEnd, false, 0 },
        { 50, 0, 7, true, 0 },
    };
    FileEntryData entry = Entry("res:level.bytes");
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    for (const auto& c : cases)
    {
        // Every row first seeks to a known start, so the position a failed seek leaves can be
        // checked.
        ASSERT_TRUE(m_Handler->Seek(entry, c.start, kFileOriginBegin));
        EXPECT_EQ(c.ok, m_Handler->Seek(entry, c.offset, static_cast<FileOrigin>(c.origin))) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, m_Handler->Tell(entry)) << c.offset << " " << c.origin;
    }
    m_Handler->Close(entry);
    // After Close, Seek fails and Tell reports 0.
    EXPECT_FALSE(m_Handler->Seek(entry, 0, kFileOriginBegin));
    EXPECT_EQ(0u, m_Handler->Tell(entry));
}

TEST_F(AssetCatalogTest, MissingAndEscapingNamesAreNoAssets)
{
    // Each path here must fail. "missing" has no file, and "../secret" would climb to the file
    // beside the catalog. "levels/../level.bytes" reaches a real asset only through "..", and
    // "levels//a" holds an empty component. "res:" names nothing, and "levels" is a folder. Each
    // must also report not existing and size 0, and leave no handle.
    for (const char* path : { "res:missing", "res:../secret", "res:levels/../level.bytes", "res:levels//a", "res:", "res:levels" })
    {
        FileEntryData entry = Entry(path);
        EXPECT_FALSE(m_Handler->Open(entry, kFilePermissionRead, 0)) << path;
        EXPECT_FALSE(m_Handler->Exists(entry)) << path;
        EXPECT_EQ(0u, m_Handler->Size(entry)) << path;
        EXPECT_EQ(nullptr, entry.GetFileHandle());
    }
    // The nested asset holds "nested", 6 bytes; Exists and Size answer without an Open.
    FileEntryData nested = Entry("res:levels/a");
    EXPECT_TRUE(m_Handler->Exists(nested));
    EXPECT_EQ(6u, m_Handler->Size(nested));

    // An empty asset exists and opens; reading it gives nothing.
    FileEntryData empty = Entry("res:empty");
    EXPECT_TRUE(m_Handler->Exists(empty));
    ASSERT_TRUE(m_Handler->Open(empty, kFilePermissionRead, 0));
    unsigned char byte = 0;
    uint64_t read = 9;
    // Reading an empty asset succeeds and gives zero bytes; read, preset to 9, is set to 0.
    EXPECT_TRUE(m_Handler->Read(empty, 1, &byte, read));
    EXPECT_EQ(0u, read);
    m_Handler->Close(empty);
}

TEST_F(AssetCatalogTest, EverythingButReadingIsRefused)
{
    FileEntryData entry = Entry("res:level.bytes");
    // Every mode other than read is refused before a handle is made.
    for (FilePermission mode : { kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend })
        EXPECT_FALSE(m_Handler->Open(entry, mode, 0));
    EXPECT_EQ(nullptr, entry.GetFileHandle());

    EXPECT_FALSE(m_Handler->CreateFile(entry));
    EXPECT_FALSE(m_Handler->CreateDirectory(entry));
    EXPECT_FALSE(m_Handler->Delete(entry, false));
    EXPECT_TRUE(m_Handler->DeleteRecursive(entry));
    EXPECT_FALSE(m_Handler->SetFileFlags(entry, 1, 1));
    EXPECT_FALSE(m_Handler->IsDirectory(entry));
    EXPECT_TRUE(m_Handler->Lock(entry, kFileLockExclusive));
    FileEntryInfoList list;
    EXPECT_FALSE(m_Handler->Enumerate(entry, list, true, nullptr, 0));
    EXPECT_TRUE(list.empty());
    // The calls above fail or answer without setting an error on the entry, unlike those in the
    // table below.
    EXPECT_EQ(0u, entry.GetError());

    // Each lambda makes one call that must fail and leave kFileSystemErrorNotSupported in the
    // entry; Copy and Move get a copy of the entry as their destination.
    typedef bool (*Refused)(AssetCatalogFileSystemHandler&, FileEntryData&);
    const Refused refused[] = {
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { FileEntryData to = e; return h.Copy(e, to); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { FileEntryData to = e; return h.Move(e, to); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.SetReadOnly(e, true); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.IsReadOnly(e); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.IsSymLink(e); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.IsLocked(e); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.TouchFile(e); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.ExistsUnlessFlagged(e, false); },
        [](AssetCatalogFileSystemHandler& h, FileEntryData& e) { return h.ResolveRealPath("res:x", e); },
    };
    for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i)
    {
        // The error is cleared before each call, so the check shows that this call set it.
        entry.SetError(0);
        EXPECT_FALSE(refused[i](*m_Handler, entry)) << i;
        EXPECT_EQ(static_cast<uint32_t>(kFileSystemErrorNotSupported), entry.GetError()) << i;
    }

    // Writing and SetLength are refused even on an entry opened for reading.
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, 0));
    uint64_t written = 0;
    EXPECT_FALSE(m_Handler->Write(entry, 1, "x", written));
    EXPECT_FALSE(m_Handler->WriteAt(entry, 0, 1, "x", written));
    EXPECT_FALSE(m_Handler->SetLength(entry, 0));
    m_Handler->Close(entry);
}

TEST_F(AssetCatalogTest, TheFileSystemReadsAssetsUnderThePrefix)
{
    FileSystem* fileSystem = GetFileSystem();
    // FindHandler picks this handler by the "res:" prefix of the path.
    EXPECT_EQ(m_Handler, fileSystem->FindHandler("res:levels/a"));

    FileAccessor file;
    // Through the accessor too, the slash after the prefix is dropped.
    ASSERT_TRUE(file.OpenPath("res:/levels/a", kFilePermissionRead));
    char buffer[16] = {};
    uint64_t read = 0;
    // 16 bytes are asked for but the asset holds 6, so read reports 6 and the string is built from
    // that count.
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ("nested", std::string(buffer, read));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.OpenPath("res:levels/b", kFilePermissionRead));

    // An entry built directly also resolves to the mounted handler, which answers Exists for the
    // missing asset.
    FileEntryData missing("res:levels/b");
    EXPECT_FALSE(missing.Exists());
}
}
