/*
 * Turns a one-line tone description into the bytes of a mono 16-bit PCM WAV file.
 * ParseToneDescription finds the first real line and checks its four numbers, ToneWavBytes writes
 * the 44-byte header and the sine samples with the little-endian Put16 and Put32 helpers, and
 * BuildToneResource reads the description file, runs both, and writes the result, deleting any
 * output it could not finish.
 */
#include "ToneResource.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace
{
// Low byte first, whatever the host's byte order, as WAV fields are little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

// Copies exactly four bytes and no NUL; callers pass four-letter chunk tags.
void PutText(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + 4);
}
}

// `error` must come in empty, since success is judged by it staying empty; fields of `tone` may be
// partly set even when false is returned.
bool ParseToneDescription(const std::string& text, ToneDescription& tone, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // A line holding only spaces, tabs or carriage returns counts as empty.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line.substr(start));
        std::string keyword, rest;
        // The line must be the keyword followed by exactly four numbers; "nan" or other words fail
        // extraction, and `words >> rest` refuses anything after the amplitude.
        if (!(words >> keyword) || keyword != "tone" || !(words >> tone.frequency >> tone.seconds >> tone.rate >> tone.amplitude) || (words >> rest))
        {
            error = "expected \"tone FREQUENCY_HZ SECONDS RATE_HZ AMPLITUDE\", found \"" + line + "\"";
            return false;
        }
        // Checked in this order and only the first failure is reported; the negated forms also
        // refuse NaN. E.g. 30000 Hz at a 44100 rate passes 22050 and is refused.
        if (tone.rate < 8000 || tone.rate > 192000)
            error = "the rate must lie in 8000 to 192000 Hz";
        else if (!(tone.seconds > 0.0 && tone.seconds <= 60.0))
            error = "the length must lie in (0, 60] seconds";
        else if (!(tone.frequency > 0.0 && tone.frequency < tone.rate / 2.0))
            error = "the frequency must lie between 0 and half the rate";
        else if (!(tone.amplitude >= 0.0 && tone.amplitude <= 1.0))
            error = "the amplitude must lie in [0, 1]";
        // Returns on the first tone line whether or not it is valid; later lines are never read.
        return error.empty();
    }
    error = "no tone line";
    return false;
}

std::vector<uint8_t> ToneWavBytes(const ToneDescription& tone)
{
    // E.g. 0.5 s at 48000 Hz gives 24000 frames and 48000 data bytes; the limits cap it at
    // 11,520,000 frames, so doubling fits in 32 bits.
    const uint32_t frames = static_cast<uint32_t>(std::lround(tone.seconds * tone.rate));
    const uint32_t dataBytes = frames * 2u;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutText(out, "RIFF");
    // The RIFF size counts everything after its own eight bytes: the 36 header bytes left plus the
    // data.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    // A 16-byte fmt chunk of format 1 (PCM), one channel, the rate, rate × 2 bytes per second, 2
    // bytes per frame and 16 bits per sample.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(tone.rate));
    Put32(out, static_cast<uint32_t>(tone.rate) * 2u);
    Put16(out, 2);
    Put16(out, 16);
    PutText(out, "data");
    Put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
    {
        // The phase starts at 0 for sample 0, so the first sample is 0.
        const double value = tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * i / tone.rate);
        // Amplitude 1 gives at most ±32767, inside int16; the cast through int16_t keeps the
        // two's-complement bits for Put16.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0))));
    }
    return out;
}

int BuildToneResource(const char* descriptionPath, const char* outputPath)
{
    FILE* input = std::fopen(descriptionPath, "rb");
    if (input == nullptr)
    {
        std::fprintf(stderr, "mirux-data: %s: cannot be read\n", descriptionPath);
        return 1;
    }
    std::string text;
    char buffer[4096];
    // Reads the whole file in 4096-byte pieces; a read error ends the loop just as the end of the
    // file does.
    for (size_t count; (count = std::fread(buffer, 1, sizeof(buffer), input)) > 0;)
        text.append(buffer, count);
    std::fclose(input);
    ToneDescription tone;
    std::string error;
    if (!ParseToneDescription(text, tone, error))
    {
        std::fprintf(stderr, "mirux-data: %s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = ToneWavBytes(tone);
    FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), output) != bytes.size())
    {
        if (output != nullptr)
            std::fclose(output);
        // A partly written file is removed so no truncated WAV is left behind.
        std::remove(outputPath);
        std::fprintf(stderr, "mirux-data: %s: cannot be written\n", outputPath);
        return 1;
    }
    // Closing flushes buffered bytes and can fail, so a failed close also counts as a failed
    // write.
    if (std::fclose(output) != 0)
    {
        std::remove(outputPath);
        std::fprintf(stderr, "mirux-data: %s: cannot be written\n", outputPath);
        return 1;
    }
    return 0;
}
