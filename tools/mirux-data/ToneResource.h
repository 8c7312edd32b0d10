// The sample tone of the Data folder: one text line
//
//   tone FREQUENCY_HZ SECONDS RATE_HZ AMPLITUDE        e.g. "tone 440 1 44100 0.5"
//
// becomes the bytes of a mono 16-bit PCM WAV file, which audio clips read as
// their resource (mirux-data tone DESCRIPTION OUTPUT). Empty lines and lines
// starting with '#' are skipped; the first other line is the tone.
// Limits: 8000 to 192000 Hz, up to 60 s, a frequency below half the rate,
// an amplitude in [0, 1].
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneDescription
{
    double frequency = 0.0;
    double seconds = 0.0;
    int rate = 0;
    double amplitude = 0.0;
};

// False with the reason in `error` when the text holds no valid tone line.
bool ParseToneDescription(const std::string& text, ToneDescription& tone, std::string& error);
std::vector<uint8_t> ToneWavBytes(const ToneDescription& tone);
// The command: 0 on success, 1 (with a message on standard error) otherwise.
int BuildToneResource(const char* descriptionPath, const char* outputPath);
