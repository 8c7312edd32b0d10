// Named data files of the application's asset catalog, handed out whole as
// read-only bytes. On this machine the catalog is the folder "DataAssets" of
// the application bundle, and an asset's name is its path below that folder
// ("levels/level0.bytes"); an asset is a regular file of any length.
//
// Names come from script and content paths, so a name that could leave the
// catalog folder (an empty part, "." or "..", a backslash, a NUL) names no
// asset.
//
// Threading: any thread; a DataAsset object belongs to one thread at a time.
// Limits: the bytes are mapped, not copied, so an asset is limited by the
// address space only; a file replaced while mapped keeps its old bytes.
//
//   DataAsset asset;
//   if (asset.Open(GetDataAssetCatalogPath().c_str(), "level0.bytes"))
//       Use(asset.GetBytes(), asset.GetLength());
#pragma once

#include <cstdint>
#include <string>

// The bundle's "DataAssets" folder; empty when the platform gives no bundle path.
std::string GetDataAssetCatalogPath();

// True when name names an asset of the catalog folder at all (see above).
bool IsValidDataAssetName(const char* name);

// Whether the named asset exists; its length goes to length when given.
bool DataAssetExists(const char* catalogFolder, const char* name, uint64_t* length);

class DataAsset
{
public:
    DataAsset();
    ~DataAsset();
    DataAsset(const DataAsset&) = delete;
    DataAsset& operator=(const DataAsset&) = delete;

    // Releases what was open, then maps the named asset; false when it does
    // not exist or cannot be read.
    bool Open(const char* catalogFolder, const char* name);
    void Close();

    bool IsOpen() const { return m_Open; }
    // Null for an empty asset.
    const uint8_t* GetBytes() const { return m_Bytes; }
    uint64_t GetLength() const { return m_Length; }

private:
    const uint8_t* m_Bytes;
    uint64_t m_Length;
    bool m_Open;
};
