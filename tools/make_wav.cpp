// SPDX-License-Identifier: GPL-2.0-or-later
// Synthesises the jukebox's two sound effects as 8-bit unsigned mono PCM
// RIFF WAVE files:
//   shing.wav  11,025 samples a second: a bright two-bell chime that
//              confirms a choice;
//   click.wav  22,050 samples a second: the short tick of a button press.
// The click is played to its end on every press while the whole program
// waits, so it is kept to a few tens of milliseconds.
//
// Usage: make_wav OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A deterministic noise source, so that the build always makes the same bytes.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {  // -1 .. 1
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 32767.5 - 1.0;
    }
};

// Attack and release shaping: a raised-cosine rise over `attack` seconds at
// the start and a raised-cosine fall to exact silence over `release`
// seconds at the end.
void shape_ends(std::vector<double>& s, int rate, double attack, double release) {
    const int n = static_cast<int>(s.size());
    const int a = std::max(1, static_cast<int>(attack * rate));
    const int r = std::max(1, static_cast<int>(release * rate));
    for (int i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < a) g *= 0.5 - 0.5 * std::cos(kPi * i / a);
        if (i >= n - r) g *= 0.5 - 0.5 * std::cos(kPi * (n - 1 - i) / r);
        s[i] *= g;
    }
}

// Removes any offset, then scales so the largest excursion is `peak` of full scale.
void normalise(std::vector<double>& s, double peak) {
    double mean = 0;
    for (double v : s) mean += v;
    mean /= static_cast<double>(s.size());
    double top = 0;
    for (double& v : s) top = std::max(top, std::fabs(v -= mean));
    if (top > 0)
        for (double& v : s) v *= peak / top;
}

// Bells ring with partials that are not whole multiples of the strike
// tone; each partial is a pair a few hertz apart, whose beating gives the
// shimmer.
struct Partial {
    double ratio;  // of the strike tone
    double level;
    double decay;  // seconds to fall by 1/e
};

void add_bell(std::vector<double>& s, int rate, double onset, double freq, double level,
              const std::vector<Partial>& partials, double shimmer_hz) {
    const double nyquist = rate / 2.0;
    for (const Partial& p : partials) {
        const double f = freq * p.ratio;
        if (f + shimmer_hz > nyquist * 0.9) continue;  // keep clear of aliasing
        for (int side = -1; side <= 1; side += 2) {
            const double fs = f + side * shimmer_hz * 0.5;
            const double phase0 = side > 0 ? 0.0 : 0.7;
            for (size_t i = static_cast<size_t>(onset * rate); i < s.size(); ++i) {
                const double t = static_cast<double>(i) / rate - onset;
                s[i] += 0.5 * level * p.level * std::exp(-t / p.decay) * std::sin(2 * kPi * fs * t + phase0);
            }
        }
    }
}

std::vector<double> make_shing(int rate) {
    const double seconds = 0.68;
    std::vector<double> s(static_cast<size_t>(seconds * rate) & ~size_t{1});
    const std::vector<Partial> bell = {{1.00, 1.00, 0.24}, {2.00, 0.32, 0.15}, {2.76, 0.22, 0.10}, {4.07, 0.10, 0.06}};
    add_bell(s, rate, 0.000, 1318.5, 1.00, bell, 5.0);  // E6
    add_bell(s, rate, 0.045, 1975.5, 0.75, bell, 7.0);  // B6, struck just after
    add_bell(s, rate, 0.090, 2637.0, 0.35, bell, 9.0);  // E7, a glint on top
    // The "sh" of the strike: a breath of bright noise over the first few
    // milliseconds (first differences of white noise lean to the high end).
    Noise noise;
    double prev = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double w = noise.next();
        s[i] += 0.18 * std::exp(-t / 0.012) * (w - prev) * 0.5;
        prev = w;
    }
    shape_ends(s, rate, 0.002, 0.08);
    normalise(s, 0.80);
    return s;
}

std::vector<double> make_click(int rate) {
    const double seconds = 0.025;
    std::vector<double> s(static_cast<size_t>(seconds * rate) & ~size_t{1});
    Noise noise;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A woody knock: a bright tick over a short, rounder body.
        s[i] = 0.55 * std::exp(-t / 0.0025) * std::sin(2 * kPi * 2900.0 * t) +
               0.45 * std::exp(-t / 0.0050) * std::sin(2 * kPi * 1450.0 * t + 0.3) +
               0.10 * std::exp(-t / 0.0008) * noise.next();
    }
    shape_ends(s, rate, 0.0004, 0.006);
    normalise(s, 0.70);
    return s;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_tag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

bool write_wav(const std::string& path, int rate, const std::vector<double>& s) {
    std::vector<uint8_t> pcm;
    pcm.reserve(s.size());
    for (double v : s) {
        const long q = std::lround(128.0 + 127.0 * std::clamp(v, -1.0, 1.0));
        pcm.push_back(static_cast<uint8_t>(std::clamp(q, 0L, 255L)));
    }
    std::vector<uint8_t> b;
    const uint32_t pad = pcm.size() & 1;
    put_tag(b, "RIFF");
    put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + pcm.size() + pad));
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate));  // bytes a second
    put16(b, 1);                            // block alignment
    put16(b, 8);                            // bits a sample
    put_tag(b, "data");
    put32(b, static_cast<uint32_t>(pcm.size()));
    b.insert(b.end(), pcm.begin(), pcm.end());
    if (pad) b.push_back(128);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (!write_wav(dir + "/shing.wav", 11025, make_shing(11025)) ||
        !write_wav(dir + "/click.wav", 22050, make_click(22050))) {
        std::perror("make_wav");
        return 1;
    }
    return 0;
}
