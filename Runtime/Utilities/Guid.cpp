/*
 * Makes GUIDs from 16 random bytes and renders them as 32 hex digits. CreateGUID asks getrandom(2)
 * first and opens /dev/urandom only when that fails; each helper loops until the whole request is
 * filled. If both fail, an error is logged and every word is zero. GUIDToString writes each word's
 * nibbles from least significant upward.
 */
#include "Runtime/Utilities/Guid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kGuidHexDigits[] = "0123456789abcdef";

bool GuidFillFromGetrandom(uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        // Short reads move done forward and the loop asks for the rest; an interrupted call is
        // retried, any other error gives up.
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(got);
    }
    return true;
}

// Kernels or sandboxes without getrandom(2) still offer the device.
bool GuidFillFromUrandom(uint8_t* out, size_t size)
{
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error other than EINTR stops the loop, and the shortfall makes the
        // result false.
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    return done == size;
}
}

core::string GUIDToString(const MiruxGUID& guid)
{
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int digit = 0; digit < 8; ++digit)
        {
            // The low nibble goes first, so 0x0000abcd is written as "dcba0000".
            text[word * 8 + digit] = kGuidHexDigits[value & 0xF];
            value >>= 4;
        }
    }
    return core::string(text, sizeof(text), kMemString);
}

MiruxGUID CreateGUID()
{
    uint8_t bytes[16];
    MiruxGUID guid;
    if (GuidFillFromGetrandom(bytes, sizeof(bytes)) || GuidFillFromUrandom(bytes, sizeof(bytes)))
    {
        // The bytes are copied in memory order, so the word values depend on the machine's byte
        // order.
        memcpy(guid.data, bytes, sizeof(bytes));
        return guid;
    }
    ErrorString("CreateGUID: no random source is available");
    memset(guid.data, 0, sizeof(guid.data));
    return guid;
}
