/*
 * Tests the archive command-line tool in two ways: in-process through RunArchiveTool with an argv
 * built from a list, and as the built executable, whose exit code and combined output are
 * captured. Each fixture test works in a fresh temporary folder that SetUp makes and TearDown
 * removes. The helpers build a source folder, read a tree back as a map from relative path to
 * bytes, and write archives directly with ArchiveStorageWriter so that node paths can be hostile.
 * A parameterized suite packs and extracts with every writer layout and compares the bytes; the
 * other tests cover single-node extraction, path checks, symbolic links, corrupt files, listings
 * and usage errors.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "ArchiveTool.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"

namespace
{
namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, because the iterator range is empty.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // Creates the missing folders first, so callers can write nested paths such as
    // src/sub/deeper/multi.bin in one call.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Compressible text with a stretch of noise in front, so that compressed
// layouts see both blocks that shrink and blocks that are kept stored.
std::string MakeContent(size_t size, uint32_t seed)
{
    // There are exactly eight words, so the three-bit index taken below always lands inside the
    // table.
    static const char* const kWords[] = { "archive ", "block ", "node ", "stream ", "level0 ", "mirux ", "data\n", "cache " };
    std::string out;
    out.reserve(size);
    uint32_t state = seed;
    // The first size/16 bytes are noise taken from the top byte of the generator state; for 204803
    // bytes that is 12800 bytes.
    while (out.size() < size / 16)
    {
        // A linear congruential step, so a given seed always yields the same content across runs.
        state = state * 1664525u + 1013904223u;
        out.push_back(char(state >> 24));
    }
    while (out.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        // Bits 28 to 30 of the state pick the word.
        out += kWords[(state >> 28) & 7];
    }
    // The last word can run past the target, so the string is cut to exactly `size` bytes; the
    // listing test depends on sub/level0 being 204803 bytes.
    out.resize(size);
    return out;
}

// Every regular file below root, by path relative to it.
std::map<std::string, std::string> ReadTree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // A missing root gives an empty map, which is how an extraction that wrote nothing compares.
    if (!fs::exists(root))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = ReadBytes(entry.path());
    }
    return files;
}

// Runs the built executable with its standard error folded into the output.
CommandRun RunToolExecutable(const std::string& arguments)
{
    // Only the executable path is quoted here; callers quote every path inside `arguments`
    // themselves.
    return RunCommandCapturingOutput(std::string("'") + MIRUX_ARCHIVE_TOOL_PATH + "' " + arguments);
}

int RunTool(std::initializer_list<std::string> arguments)
{
    // argv[0] is the program name. `storage` owns the strings, and it must not change after argv
    // takes pointers into it.
    std::vector<std::string> storage = { "mirux-archive" };
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<const char*> argv;
    for (const std::string& argument : storage)
        argv.push_back(argument.c_str());
    // argv carries no trailing null pointer, since the count is passed explicitly.
    return RunArchiveTool(int(argv.size()), argv.data());
}

class ArchiveToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/mirux-archive-tool-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports a failed cleanup through `ignored` instead of throwing
        // during teardown.
        fs::remove_all(m_Root, ignored);
    }

    // A folder with an empty file, a small one and one that spans several
    // blocks of every layout (the streamed layout cuts 4 MiB blocks).
    void MakeSourceFolder()
    {
        // The empty file checks that zero-byte nodes survive a round trip.
        WriteBytes(m_Root / "src" / "empty.bin", std::string());
        WriteBytes(m_Root / "src" / "small.txt", "hello archive\n");
        // 4*1024*1024 + 300*1024 + 17 = 4501521 bytes, which crosses one 4 MiB block boundary and
        // ends on an odd size.
        WriteBytes(m_Root / "src" / "sub" / "deeper" / "multi.bin", MakeContent(4 * 1024 * 1024 + 300 * 1024 + 17, 7));
        // 200*1024 + 3 = 204803 bytes; ListPrintsPathSizeOffsetAndFlags expects exactly this size.
        WriteBytes(m_Root / "src" / "sub" / "level0", MakeContent(200 * 1024 + 3, 11));
    }

    // Writes an archive in the "stored" layout with the writer itself rather than through "pack",
    // so each node path is taken as given; every node holds the four bytes "evil". EXPECT is used
    // instead of ASSERT because ASSERT cannot return from a function that returns a value.
    std::string WriteArchive(const char* name, std::initializer_list<const char*> nodePaths)
    {
        ArchiveWriterOptions options;
        EXPECT_TRUE(GetArchiveWriterLayout("stored", options));
        ArchiveStorageWriter writer(options);
        for (const char* path : nodePaths)
            EXPECT_TRUE(writer.AddFile(path, "evil", 4));
        const std::string archive = (m_Root / name).string();
        EXPECT_TRUE(writer.WriteToPath(archive.c_str()));
        return archive;
    }

    fs::path m_Root;
};
}

class ArchiveToolLayoutTest : public ArchiveToolTest, public ::testing::WithParamInterface<const char*>
{
};

std::vector<const char*> AllWriterLayouts()
{
    std::vector<const char*> names;
    // The layout name list ends at a null pointer.
    for (const char* const* layout = GetArchiveWriterLayoutNames(); *layout != nullptr; layout++)
        names.push_back(*layout);
    return names;
}

TEST_P(ArchiveToolLayoutTest, PackedNodesExtractByteForByte)
{
    const char* layout = GetParam();
    MakeSourceFolder();
    const std::map<std::string, std::string> source = ReadTree(m_Root / "src");
    // Four files: empty.bin, small.txt, sub/level0 and sub/deeper/multi.bin.
    ASSERT_EQ(4u, source.size());

    const std::string archive = (m_Root / "data.mirux3d").string();
    const fs::path out = m_Root / "out";
    ASSERT_EQ(kArchiveToolOk, RunTool({ "pack", (m_Root / "src").string(), archive, "--layout", layout }));
    ASSERT_EQ(kArchiveToolOk, RunTool({ "extract", archive, out.string() }));

    const std::map<std::string, std::string> extracted = ReadTree(out);
    if (strcmp(layout, "no-directory") == 0)
    {
        // That layout carries no node directory: the reader sees no nodes.
        EXPECT_TRUE(extracted.empty());
        return;
    }
    // Counts must match before the contents are compared, so that extra extracted files also fail
    // the test.
    ASSERT_EQ(source.size(), extracted.size());
    for (const auto& file : source)
    {
        ASSERT_EQ(1u, extracted.count(file.first)) << file.first;
        // Comparing with == inside EXPECT_TRUE means a failure prints only the path, not the
        // multi-megabyte contents.
        EXPECT_TRUE(file.second == extracted.at(file.first)) << file.first << " differs after extraction";
    }
}

// Test names may hold only letters, digits and underscores, so a layout such as "lzma-streamed"
// becomes "lzma_streamed".
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveToolLayoutTest, ::testing::ValuesIn(AllWriterLayouts()),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        for (char& c : name)
        {
            if (c == '-')
                c = '_';
        }
        return name;
    });

TEST_F(ArchiveToolTest, ExtractsOneNamedNodeAndRefusesAMissingOne)
{
    MakeSourceFolder();
    const std::string archive = (m_Root / "data.mirux3d").string();
    ASSERT_EQ(kArchiveToolOk, RunTool({ "pack", (m_Root / "src").string(), archive }));

    // The fourth argument limits extraction to the one named node.
    ASSERT_EQ(kArchiveToolOk, RunTool({ "extract", archive, (m_Root / "one").string(), "sub/level0" }));
    const std::map<std::string, std::string> extracted = ReadTree(m_Root / "one");
    ASSERT_EQ(1u, extracted.size());
    EXPECT_TRUE(extracted.at("sub/level0") == ReadBytes(m_Root / "src" / "sub" / "level0"));

    EXPECT_EQ(kArchiveToolFailed, RunTool({ "extract", archive, (m_Root / "two").string(), "sub/missing" }));
    // A failed lookup must leave no output folder behind, so the tool looks the name up before it
    // creates anything.
    EXPECT_FALSE(fs::exists(m_Root / "two"));
}

TEST(ArchiveToolNodePaths, OnlyRelativePathsWithoutParentComponentsAreSafe)
{
    const struct
    {
        const char* path;
        bool safe;
    } cases[] = {
        { "level0", true },
        { "sub/dir/file.assets", true },
        { "..name", true },
        { "name..", true },
        { "a/.../b", true },
        { "a//b", true },
        { "", false },
        { "..", false },
        { "../evil", false },
        { "a/../../evil", false },
        { "a/..", false },
        { "a\\..\\evil", false },
        { "/etc/passwd", false },
        { "\\evil", false },
    };
    // The table shows that only a component that is exactly ".." is refused, that a backslash
    // separates components just like '/', and that a leading separator or an empty path is
    // refused. Names such as "..name", "..." or an empty component between two slashes are
    // accepted.
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, IsSafeArchiveNodePath(c.path)) << '"' << c.path << '"';
    EXPECT_FALSE(IsSafeArchiveNodePath(nullptr));
}

TEST_F(ArchiveToolTest, ExtractionRefusesNodesLeavingTheFolderAndWritesNothing)
{
    const struct
    {
        const char* name;
        const char* evilNode;
    } cases[] = {
        { "parent.mirux3d", "../evil.txt" },
        { "inner.mirux3d", "sub/../../evil.txt" },
        { "backslash.mirux3d", "sub\\..\\..\\evil.txt" },
        { "absolute.mirux3d", "/tmp/mirux-archive-evil.txt" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // "ok.txt" comes before the hostile node, so the checks below show that the tool refuses
        // the whole archive before it writes any node.
        const std::string archive = WriteArchive(c.name, { "ok.txt", c.evilNode });
        const fs::path out = m_Root / "out" / c.name;
        EXPECT_EQ(kArchiveToolFailed, RunTool({ "extract", archive, out.string() }));
        EXPECT_FALSE(fs::exists(out / "ok.txt"));
        // These are the two places a "../" escape from the per-case folder would reach.
        EXPECT_FALSE(fs::exists(m_Root / "out" / "evil.txt"));
        EXPECT_FALSE(fs::exists(m_Root / "evil.txt"));
    }
    EXPECT_FALSE(fs::exists("/tmp/mirux-archive-evil.txt"));

    // Run as the executable, the same archive must exit with code 1 and name the refused node in
    // quotes.
    const CommandRun run = RunToolExecutable("extract '" + (m_Root / "parent.mirux3d").string() + "' '" + (m_Root / "run").string() + "'");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("refusing node \"../evil.txt\"")) << run.output;
}

TEST_F(ArchiveToolTest, ExtractionRefusesToWriteThroughASymbolicLink)
{
    const std::string archive = WriteArchive("link.mirux3d", { "sub/file.txt" });
    fs::create_directories(m_Root / "out");
    fs::create_directories(m_Root / "elsewhere");
    // out/sub is a link to a folder outside `out`, so writing sub/file.txt through it would land
    // in `elsewhere`.
    fs::create_directory_symlink(m_Root / "elsewhere", m_Root / "out" / "sub");

    // Extraction has to fail rather than follow the link.
    EXPECT_EQ(kArchiveToolFailed, RunTool({ "extract", archive, (m_Root / "out").string() }));
    EXPECT_FALSE(fs::exists(m_Root / "elsewhere" / "file.txt"));
}

TEST_F(ArchiveToolTest, BadFilesExitNonZeroWithAMessage)
{
    MakeSourceFolder();
    const std::string valid = (m_Root / "valid.mirux3d").string();
    ASSERT_EQ(kArchiveToolOk, RunTool({ "pack", (m_Root / "src").string(), valid, "--layout", "stored" }));
    const std::string bytes = ReadBytes(valid);

    WriteBytes(m_Root / "garbage.bin", MakeContent(5000, 3));
    // The first 20 bytes hold only part of the archive, while data-cut keeps the header and loses
    // half of the data.
    WriteBytes(m_Root / "header-cut.mirux3d", bytes.substr(0, 20));
    WriteBytes(m_Root / "data-cut.mirux3d", bytes.substr(0, bytes.size() / 2));
    WriteBytes(m_Root / "empty.mirux3d", std::string());

    const struct
    {
        std::string arguments;
        const char* message;
    } cases[] = {
        { "list '" + (m_Root / "garbage.bin").string() + "'", "cannot read the archive" },
        { "list '" + (m_Root / "header-cut.mirux3d").string() + "'", "cannot read the archive" },
        { "list '" + (m_Root / "empty.mirux3d").string() + "'", "cannot read the archive" },
        { "list '" + (m_Root / "missing.mirux3d").string() + "'", "no such file" },
        { "extract '" + (m_Root / "garbage.bin").string() + "' '" + (m_Root / "x").string() + "'", "cannot read the archive" },
        { "extract '" + (m_Root / "data-cut.mirux3d").string() + "' '" + (m_Root / "y").string() + "'", "cannot read the archive" },
    };
    // Each case runs as a separate process, so a crash is reported through run.crashed instead of
    // ending the test program.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const CommandRun run = RunToolExecutable(c.arguments);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    }
}

TEST_F(ArchiveToolTest, ListPrintsPathSizeOffsetAndFlags)
{
    MakeSourceFolder();
    const std::string archive = (m_Root / "data.mirux3d").string();
    ASSERT_EQ(kArchiveToolOk, RunTool({ "pack", (m_Root / "src").string(), archive, "--layout", "legacy-raw" }));

    const CommandRun run = RunToolExecutable("list '" + archive + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    // The listing starts with a tab-separated header row.
    EXPECT_NE(std::string::npos, run.output.find("path\tsize\toffset\tflags\n"));
    // Nodes are packed in path order; a legacy node without an extension is a serialized file.
    EXPECT_NE(std::string::npos, run.output.find("empty.bin\t0\t"));
    EXPECT_NE(std::string::npos, run.output.find("small.txt\t14\t"));
    EXPECT_NE(std::string::npos, run.output.find("sub/level0\t204803\t"));
    // At least one row must end with the flags value 0x4.
    EXPECT_NE(std::string::npos, run.output.find("\t0x4\n"));
}

TEST_F(ArchiveToolTest, CommandLineMistakesExitWithUsage)
{
    // Help exits 0 and names the layouts.
    const CommandRun help = RunToolExecutable("--help");
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.output.find("mirux-archive pack FOLDER ARCHIVE [--layout NAME]"));
    EXPECT_NE(std::string::npos, help.output.find("lzma-streamed"));

    const std::string folder = m_Root.string();
    // The mistakes are: no arguments, a command without its archive, an unknown command, an
    // unknown option, and extract without its output folder. Each must exit 2 and print usage.
    const char* const mistakes[] = { "", "list", "unpack x", "pack a b --level 3", "extract only-archive" };
    for (const char* arguments : mistakes)
    {
        const CommandRun run = RunToolExecutable(arguments);
        EXPECT_EQ(2, run.exitCode) << arguments;
        EXPECT_NE(std::string::npos, run.output.find("usage:")) << arguments;
    }
    // An unknown layout name counts as a usage error too, with exit code 2.
    const CommandRun layout = RunToolExecutable("pack '" + folder + "' '" + folder + "/a.mirux3d' --layout zip");
    EXPECT_EQ(2, layout.exitCode);
    EXPECT_NE(std::string::npos, layout.output.find("unknown layout zip"));
}
