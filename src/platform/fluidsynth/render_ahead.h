// SPDX-License-Identifier: GPL-2.0-or-later
// The synthesiser's output rendered ahead in long blocks by a thread of its
// own, and handed out by the audio callback a short period at a time.
// FluidSynth renders a second of music for less in a few long calls than in
// many short ones (8192 frames a call cost about 5 % less than 2048), while
// a short output period is what lets a command be heard at once. The
// renderer renders blocks of up to kBlock frames into a queue of two, so
// that it has a whole block's time to render the next one; the callback
// copies its period out of the queue.
//
// Every block is rendered for one sound: the number the device gives each
// change to the sound (a song played, stopped, closed, a new one). A command
// that changes the sound takes the next number, and the callback passes over
// the blocks rendered for an earlier one: what was rendered ahead is dropped,
// and the next period is rendered with the change in it.
//
// What the program reads of the song (its position, its end) is that of what
// has been handed out, not of what was rendered: each block carries the
// song's tick at its start and at its end, and whether the song had ended by
// its end; the output's Heard gives the tick where the frames handed out so
// far end (between the two, in proportion) and the end once the block's last
// frame is out.
//
// One thread renders at a time (the device's lock on the synthesiser says
// which), one takes (the audio callback): the queue itself takes no lock and
// allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/sdl/audio_sdl.h"

namespace fluid {

// Where a block of the song's output begins and ends.
struct BlockProgress {
    bool song = false;  // a song was playing through the block
    int64_t from_tick = 0, to_tick = 0;
    bool ended = false;  // the song had ended by the block's end
};

// The song as heard: up to the last frame handed out, for one sound.
struct Heard {
    uint64_t sound = 0;
    bool song = false;  // false: nothing of a song handed out for this sound
    int64_t tick = 0;
    bool ended = false;

    // Follows `frames` more frames handed out of a block of `len` frames
    // with that progress, of which `pos` are out now.
    void follow(const BlockProgress& p, int pos, int len) {
        if (!p.song) return;
        song = true;
        tick = p.from_tick + (p.to_tick - p.from_tick) * pos / len;
        ended = p.ended && pos == len;
    }
};

class AheadQueue {
public:
    static constexpr int kBlock = 8192;
    static constexpr uint32_t kSlots = 2;

    struct Block {
        uint64_t sound = 0;  // the sound it was rendered for
        int frames = kBlock;
        BlockProgress progress;
        std::array<int16_t, static_cast<size_t>(kBlock) * audio::kChannels> pcm{};
    };

    // --- the renderer's side
    // The next free block to render into, or nullptr when the queue is full.
    Block* slot() {
        const uint32_t h = head_.load(std::memory_order_relaxed);
        if (h - tail_.load(std::memory_order_acquire) == kSlots) return nullptr;
        return &blocks_[h % kSlots];
    }
    // Hands the block from slot() over to the output.
    void push() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // --- the output's side
    // Copies up to `frames` frames of the blocks rendered for `sound` to
    // `out`, passing over (and dropping) those of an earlier sound and
    // stopping at one of a later sound, and gives how many it copied;
    // `heard` follows them (and starts anew for a new sound). Sounds are
    // numbered upwards.
    int take(int16_t* out, int frames, uint64_t sound, Heard& heard) {
        if (heard.sound != sound) heard = Heard{sound};
        int done = 0;
        while (done < frames) {
            const uint32_t t = tail_.load(std::memory_order_relaxed);
            if (t == head_.load(std::memory_order_acquire)) break;
            const Block& b = blocks_[t % kSlots];
            if (b.sound > sound) break;  // for a sound the caller does not know of yet
            if (b.sound == sound) {
                const int n = std::min(frames - done, b.frames - pos_);
                std::memcpy(out + static_cast<size_t>(done) * audio::kChannels,
                            b.pcm.data() + static_cast<size_t>(pos_) * audio::kChannels,
                            static_cast<size_t>(n) * audio::kChannels * sizeof(int16_t));
                done += n;
                pos_ += n;
                heard.follow(b.progress, pos_, b.frames);
                if (pos_ < b.frames) break;
            }
            pos_ = 0;
            tail_.store(t + 1, std::memory_order_release);
        }
        return done;
    }

    // Blocks queued (either side; exact on the renderer's while it renders).
    uint32_t queued() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }

private:
    std::array<Block, kSlots> blocks_{};
    std::atomic<uint32_t> head_{0}, tail_{0};  // blocks pushed, and taken
    int pos_ = 0;                              // frames handed out of the block at the tail (the output's own)
};

// How long the renderer's next block is. Right after a change of sound
// the blocks start at kFine frames and double up to kBlock: the callback
// may be waiting for the first one, and each gives the renderer the time to
// render the next, twice as long. Near the song's last event they shrink
// again, down to kFine frames from there to the song's end, so that the end
// is heard within kFine frames of where it is.
class BlockSizes {
public:
    static constexpr int kFine = 512;

    // The next block's frames for `sound`. With a song playing, `ticks_left`
    // are the ticks to its last event (0 or less: past it, in its last
    // notes) and `ticks_per_frame` how fast the blocks before went (0: not
    // known yet).
    int next(uint64_t sound, bool song, int64_t ticks_left, double ticks_per_frame) {
        if (sound != sound_) {
            sound_ = sound;
            size_ = kFine;
        }
        int n = size_;
        size_ = std::min(size_ * 2, AheadQueue::kBlock);
        if (!song) return n;
        if (ticks_left <= 0 || ticks_per_frame <= 0) return kFine;
        // with room for the tempo to double meanwhile
        while (n > kFine && 2 * ticks_per_frame * n >= double(ticks_left)) n /= 2;
        return n;
    }

private:
    uint64_t sound_ = 0;
    int size_ = kFine;
};

}  // namespace fluid
