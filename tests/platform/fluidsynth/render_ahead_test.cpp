// SPDX-License-Identifier: GPL-2.0-or-later
// The queue of blocks rendered ahead, between the renderer and the output,
// with a renderer of the test's own in the synthesiser's place: each frame
// it renders carries its own number, so that what the output takes shows
// which rendered frame it is. Both sides are driven in turn by the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/fluidsynth/render_ahead.h"

namespace {

using fluid::AheadQueue;
using fluid::BlockSizes;
using fluid::Heard;

constexpr int kBlock = 2048;  // the blocks the tests render (any up to AheadQueue::kBlock)

// Renders blocks of frames numbered 1, 2, 3 ... (both channels alike), of
// `sizes` frames in turn (kBlock when empty); each moves the song on by 100
// ticks, and the song ends with block number `end_block` (0: never).
struct FakeRenderer {
    int64_t next = 1;
    int blocks = 0;
    int64_t frames = 0;  // rendered
    int64_t tick = 0;
    int end_block = 0;
    std::vector<int> sizes;

    // Fills every free block for `sound`; how many it rendered.
    int fill(AheadQueue& q, uint64_t sound) {
        int n = 0;
        while (AheadQueue::Block* b = q.slot()) {
            b->frames = sizes.empty() ? kBlock : sizes[size_t(blocks) % sizes.size()];
            for (int i = 0; i < b->frames; ++i, ++next) b->pcm[2 * i] = b->pcm[2 * i + 1] = int16_t(next % 30000);
            frames += b->frames;
            ++blocks;
            b->sound = sound;
            b->progress.song = true;
            b->progress.from_tick = tick;
            tick += 100;
            b->progress.to_tick = tick;
            b->progress.ended = end_block != 0 && blocks >= end_block;
            q.push();
            ++n;
        }
        return n;
    }
};

// One period taken from the queue: the frame numbers it got (-1: not given).
std::vector<int64_t> take(AheadQueue& q, int frames, uint64_t sound, Heard& heard) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, -1);
    const int got = q.take(out.data(), frames, sound, heard);
    std::vector<int64_t> numbers;
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);
        numbers.push_back(out[2 * i]);
        EXPECT_EQ(i < got, out[2 * i] != -1) << "frame " << i << " of " << got;
    }
    return numbers;
}

TEST(AheadQueueTest, PeriodsComeWholeAndInOrderWithTwoBlocksAtMostAhead) {
    // the periods an output may ask for (shorter than a block, not dividing
    // it, a whole one) from blocks of one size, and of sizes that change
    // (each at least a period: two blocks always hold the next period)
    struct Case {
        std::vector<int> sizes;
        std::vector<int> periods;
    };
    const Case cases[] = {{{}, {512, 256, 300, 1000, 2048}}, {{1024, 2048, 8192, 3000}, {512, 256, 300, 1000}}};
    for (const Case& c : cases) {
        for (const int frames : c.periods) {
            const std::vector<int>& sizes = c.sizes;
            SCOPED_TRACE(frames);
            AheadQueue q;
            FakeRenderer r;
            r.sizes = sizes;
            Heard heard;
            int64_t expected = 1;
            for (int k = 0; k < 8 * kBlock / frames + 3; ++k) {
                r.fill(q, 1);  // the renderer runs whenever there is room
                EXPECT_LE(q.queued(), AheadQueue::kSlots);
                for (const int64_t n : take(q, frames, 1, heard)) ASSERT_EQ(n, expected++ % 30000);
            }
            // no block is given room before the one before it has been taken whole
            EXPECT_LE(r.frames - (expected - 1), int64_t(AheadQueue::kSlots) * AheadQueue::kBlock);
        }
    }
}

TEST(AheadQueueTest, AFullQueueHasNoRoomUntilABlockHasBeenTakenWhole) {
    AheadQueue q;
    FakeRenderer r;
    Heard heard;
    EXPECT_EQ(r.fill(q, 1), int(AheadQueue::kSlots));
    EXPECT_EQ(q.slot(), nullptr);
    take(q, kBlock - 1, 1, heard);
    EXPECT_EQ(q.slot(), nullptr);
    take(q, 1, 1, heard);
    EXPECT_NE(q.slot(), nullptr);
    take(q, 2 * kBlock, 1, heard);  // more than is there: what there is
    EXPECT_EQ(q.queued(), 0u);
}

TEST(AheadQueueTest, ThePositionAndTheEndAreThoseOfWhatWasTaken) {
    AheadQueue q;
    FakeRenderer r;  // 100 ticks a block
    r.end_block = 2;
    Heard heard;
    struct Step {
        int frames;
        int64_t tick;
        bool ended;
    };
    // the first block takes the song from tick 0 to 100, the second from
    // 100 to 200, and ends it
    const Step steps[] = {{512, 25, false},  {512, 50, false},   {1024, 100, false},
                          {512, 125, false}, {1535, 199, false}, {1, 200, true}};
    r.fill(q, 1);
    for (const Step& s : steps) {
        take(q, s.frames, 1, heard);
        EXPECT_TRUE(heard.song);
        EXPECT_EQ(heard.tick, s.tick) << s.frames;
        EXPECT_EQ(heard.ended, s.ended) << s.frames;
    }
}

TEST(AheadQueueTest, ANewSoundDropsWhatWasRenderedAheadForTheOneBefore) {
    AheadQueue q;
    FakeRenderer r;
    Heard heard;
    r.fill(q, 1);
    take(q, 512, 1, heard);  // a block and a quarter ahead now
    ASSERT_TRUE(heard.song);

    // A command changes the sound: sound 2. An output that has not seen the
    // change yet takes nothing of sound 2.
    const std::vector<int64_t> before = take(q, 512, 1, heard);
    EXPECT_EQ(before.front(), 513);
    r.next = 10000;
    r.tick = 0;
    // the old blocks still fill the queue: the renderer finds room only
    // once the output has passed over them
    EXPECT_EQ(r.fill(q, 2), 0);
    EXPECT_EQ(take(q, 512, 2, heard).front(), -1);  // nothing of sound 2 yet
    EXPECT_EQ(q.queued(), 0u);                      // the old ones are gone
    EXPECT_FALSE(heard.song);                       // nothing heard of the new sound's song
    EXPECT_EQ(r.fill(q, 2), int(AheadQueue::kSlots));

    Heard late;  // an output still at sound 1 stops at sound 2's blocks
    late.sound = 1;
    EXPECT_EQ(take(q, 512, 1, late).front(), -1);
    EXPECT_EQ(q.queued(), AheadQueue::kSlots);

    const std::vector<int64_t> after = take(q, 512, 2, heard);
    EXPECT_EQ(after.front(), 10000);  // the change, at the very first frame
    EXPECT_EQ(after.back(), 10511);
    EXPECT_TRUE(heard.song);
    EXPECT_EQ(heard.tick, 25);  // of the new sound's blocks alone
}

TEST(BlockSizesTest, BlocksStartShortAfterAChangeAndDoubleUpToTheLongest) {
    BlockSizes sizes;
    std::vector<int> got;
    for (int i = 0; i < 7; ++i) got.push_back(sizes.next(1, false, 0, 0));
    const int top = AheadQueue::kBlock;
    std::vector<int> ramp;
    for (int n = BlockSizes::kFine; ramp.size() < 7; n = std::min(2 * n, top)) ramp.push_back(n);
    EXPECT_EQ(got, ramp);
    EXPECT_EQ(ramp.back(), top);
    EXPECT_EQ(sizes.next(2, false, 0, 0), BlockSizes::kFine);  // a new sound starts over
    EXPECT_EQ(sizes.next(2, false, 0, 0), 2 * BlockSizes::kFine);
}

TEST(BlockSizesTest, NearTheSongsLastEventBlocksShrinkSoThatItsEndIsSeenClosely) {
    // 1/1024 tick a frame: a block of n frames would cover n / 512 ticks at
    // twice the tempo
    const double rate = 1.0 / 1024;
    const int top = AheadQueue::kBlock;
    struct Case {
        const char* what;
        int64_t ticks_left;
        double rate;
        int frames;
    };
    const Case cases[] = {
        {"far from the end", 10 * top / 512, rate, top},
        {"within a longest block at twice the tempo", top / 512, rate, top / 2},
        {"close: 3 ticks, more than 1024 frames cover at twice the tempo", 3, rate, 1024},
        {"past the last event, in the last notes", 0, rate, BlockSizes::kFine},
        {"the tempo not known yet", 10 * top / 512, 0, BlockSizes::kFine},
    };
    for (const Case& c : cases) {
        BlockSizes sizes;
        for (int i = 0; i < 8; ++i) sizes.next(1, false, 0, 0);  // up to the longest
        EXPECT_EQ(sizes.next(1, true, c.ticks_left, c.rate), c.frames) << c.what;
    }
}

}  // namespace
