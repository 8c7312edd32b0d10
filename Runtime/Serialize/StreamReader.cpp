#include "Runtime/Serialize/StreamReader.h"

void ReportStreamCountOutOfBounds(CachedReader& reader)
{
    // A seek past the reader's end makes the cached reader report the data
    // as corrupted (once) and read zeros from then on, as for an over-read.
    reader.SetPosition(reader.GetMaximumPosition() + 1);
}

StreamReader::StreamReader(uint32_t options, MemLabelIdentifier label)
    : StreamReaderBase<StreamReader, false>(options, label)
{
}

SwappedStreamReader::SwappedStreamReader(uint32_t options, MemLabelIdentifier label)
    : StreamReaderBase<SwappedStreamReader, true>(options, label)
{
}
