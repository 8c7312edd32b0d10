/*
 * Fills FloatToHalfTable with one entry per float biased exponent: a base value in the low 16 bits
 * and a mantissa shift from bit 16 up. It registers the fill to run at runtime initialisation. The
 * exponent ranges select zero, subnormal, normal and overflow entries.
 */
#include "Runtime/Math/FloatToHalfTable.h"

#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

uint32_t FloatToHalfTable[256];

void InitializeFloatToHalfTable()
{
    for (int k = 0; k < 256; ++k)
    {
        const int e = k - 127;
        uint32_t base;
        uint32_t shift;
        // Below −25 the base is 0, and a shift of 24 clears all 23 mantissa bits.
        if (e <= -26)
        {
            base = 0;
            shift = 24;
        }
        else if (e <= -15)
        {
            // For example, e = −15 gives base 0x400 and shift 13, and e = −25 gives base 1 and
            // shift 23.
            base = 0x400u >> (-15 - e);
            shift = static_cast<uint32_t>(-2 - e);
        }
        else if (e <= 15)
        {
            // For example, e = 0 gives 15 << 11 = 0x7800, twice the half exponent field 15 << 10.
            base = static_cast<uint32_t>(e + 15) << 11;
            shift = 12;
        }
        else if (e <= 127)
        {
            // Twice the half infinity pattern 0x7C00, with every mantissa bit shifted out.
            base = 0xF800;
            shift = 24;
        }
        else
        {
            base = 0xF800;
            // The all-ones exponent keeps the normal shift of 12, so mantissa bits carry into the
            // half.
            shift = 12;
        }
        FloatToHalfTable[k] = base | (shift << 16);
    }
}

namespace
{
void InitializeFloatToHalfTableCallback(void*)
{
    InitializeFloatToHalfTable();
}

RegisterRuntimeInitializeAndCleanup s_FloatToHalfTableRegistration(&InitializeFloatToHalfTableCallback, nullptr, 0);
}
