// Reads what the real-host checks get back from Ardour and jalv, with nothing
// but the C++ library (the checks run on machines with no scripting language).
//
//   drv9_realhost_probe wav FILE
//       Level of a WAV file (16/24/32-bit PCM or 32-bit float): prints
//       "frames N peak_dbfs P rms_dbfs R nonfinite K".
//   drv9_realhost_probe juce-base64
//       Decodes one JUCE MemoryBlock base64 text ("<size>.<chars>", what the
//       JUCE LV2 wrapper stores as the plug-in state) from standard input
//       and writes the bytes to standard output.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

uint32_t readLE (const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

int wavStats (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
    {
        std::fprintf (stderr, "%s: not a WAV file\n", path);
        return 1;
    }

    int format = 0, channels = 0, bits = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;
    for (size_t at = 12; at + 8 <= data.size();)
    {
        const uint32_t size = readLE (&data[at + 4], 4);
        if (std::memcmp (&data[at], "fmt ", 4) == 0 && at + 8 + 16 <= data.size())
        {
            format = (int) readLE (&data[at + 8], 2);
            channels = (int) readLE (&data[at + 10], 2);
            bits = (int) readLE (&data[at + 22], 2);
            if (format == 0xfffe && size >= 40) // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                format = (int) readLE (&data[at + 8 + 24], 2);
        }
        else if (std::memcmp (&data[at], "data", 4) == 0)
        {
            samples = &data[at + 8];
            sampleBytes = std::min<size_t> (size, data.size() - at - 8);
        }
        at += 8 + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool fl = format == 3 && bits == 32;
    if (samples == nullptr || channels <= 0 || ! (pcm || fl))
    {
        std::fprintf (stderr, "%s: unsupported WAV layout (format %d, %d bits, %d channels)\n", path, format, bits,
                      channels);
        return 1;
    }

    const int bytes = bits / 8;
    const size_t count = sampleBytes / (size_t) bytes;
    double peak = 0, sumSquares = 0;
    size_t nonFinite = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* p = samples + i * (size_t) bytes;
        double v = 0;
        if (fl)
        {
            float f;
            std::memcpy (&f, p, 4);
            v = f;
        }
        else
        {
            const uint32_t raw = readLE (p, bytes);
            const int shift = 32 - bits;
            v = (double) (int32_t) (raw << shift) / 2147483648.0;
        }
        if (! std::isfinite (v))
        {
            ++nonFinite;
            continue;
        }
        peak = std::max (peak, std::abs (v));
        sumSquares += v * v;
    }
    const auto dB = [] (double x) { return x > 0 ? 20.0 * std::log10 (x) : -999.0; };
    const double rms = count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0;
    std::printf ("frames %zu peak_dbfs %.2f rms_dbfs %.2f nonfinite %zu\n", count / (size_t) channels, dB (peak),
                 dB (rms), nonFinite);
    return 0;
}

int juceBase64()
{
    std::string text ((std::istreambuf_iterator<char> (std::cin)), std::istreambuf_iterator<char>());
    const size_t dot = text.find ('.');
    if (dot == std::string::npos || dot == 0)
    {
        std::fprintf (stderr, "no \"<size>.\" prefix: not a JUCE base64 text\n");
        return 1;
    }
    const size_t size = std::stoul (text.substr (0, dot));
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    // JUCE packs 6-bit groups from the lowest bit of each byte upwards.
    std::string out;
    uint32_t bitsHeld = 0, accumulator = 0;
    for (size_t i = dot + 1; i < text.size() && out.size() < size; ++i)
    {
        const char* found = std::strchr (table, text[i]);
        if (found == nullptr || text[i] == '\0')
            continue; // line breaks and other text around the value
        accumulator |= (uint32_t) (found - table) << bitsHeld;
        bitsHeld += 6;
        while (bitsHeld >= 8 && out.size() < size)
        {
            out.push_back ((char) (accumulator & 0xff));
            accumulator >>= 8;
            bitsHeld -= 8;
        }
    }
    if (out.size() != size)
    {
        std::fprintf (stderr, "decoded %zu bytes of %zu\n", out.size(), size);
        return 1;
    }
    std::cout.write (out.data(), (std::streamsize) out.size());
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "wav") == 0)
        return wavStats (argv[2]);
    if (argc == 2 && std::strcmp (argv[1], "juce-base64") == 0)
        return juceBase64();
    std::fprintf (stderr, "usage: %s wav FILE | juce-base64 < text\n", argv[0]);
    return 2;
}
