// SPDX-License-Identifier: GPL-2.0-or-later
// The credits box: layout, look and input.
#include "platform/boxes/credits_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The classic dialog colours.
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kLight = 0xDFDFDF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kCaptionFrom = 0x000080, kCaptionTo = 0x1084D0;
constexpr uint32_t kIdleFrom = 0x808080, kIdleTo = 0xB5B5B5;

// Measures, in pixels.
constexpr int32_t kFrame = 3;  // two bevelled edges and one of face
constexpr int32_t kMargin = 12;
constexpr int32_t kIconSize = 32;
constexpr int32_t kIconGap = 14;       // between the icon and the text
constexpr int32_t kButtonGap = 10;     // between two buttons
constexpr int32_t kButtonsAbove = 16;  // between the text and the buttons
constexpr int32_t kMinWidth = 240;

struct Canvas {
    std::vector<uint32_t>& px;
    int32_t w, h;
    void put(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
    }
    void blend(int32_t x, int32_t y, uint32_t argb) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const uint32_t a = argb >> 24;
        uint32_t& d = px[static_cast<size_t>(y) * w + x];
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t s = (argb >> shift) & 0xFF, t = (d >> shift) & 0xFF;
            out |= ((s * a + t * (255 - a) + 127) / 255) << shift;
        }
        d = out;
    }
    void fill(const CreditsRect& r, uint32_t c) {
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) put(x, y, c);
    }
    // Top and left edges in one colour, bottom and right in the other.
    void bevel(const CreditsRect& r, uint32_t top_left, uint32_t bottom_right) {
        for (int32_t x = r.x; x < r.x + r.w - 1; ++x) put(x, r.y, top_left);
        for (int32_t y = r.y; y < r.y + r.h - 1; ++y) put(r.x, y, top_left);
        for (int32_t x = r.x; x < r.x + r.w; ++x) put(x, r.y + r.h - 1, bottom_right);
        for (int32_t y = r.y; y < r.y + r.h; ++y) put(r.x + r.w - 1, y, bottom_right);
    }
    void frame(const CreditsRect& r, uint32_t c) { bevel(r, c, c); }
    // The dotted rectangle of the keyboard focus.
    void dotted(const CreditsRect& r, uint32_t c) {
        for (int32_t x = r.x; x < r.x + r.w; ++x) {
            if ((x - r.x) % 2 == 0) put(x, r.y, c);
            if ((x - r.x + r.h - 1) % 2 == 0) put(x, r.y + r.h - 1, c);
        }
        for (int32_t y = r.y; y < r.y + r.h; ++y) {
            if ((y - r.y) % 2 == 0) put(r.x, y, c);
            if ((y - r.y + r.w - 1) % 2 == 0) put(r.x + r.w - 1, y, c);
        }
    }
};

CreditsRect inset(const CreditsRect& r, int32_t by) { return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

uint32_t mix(uint32_t from, uint32_t to, int32_t at, int32_t of) {
    if (of <= 0) return from;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF), b = static_cast<int32_t>((to >> shift) & 0xFF);
        out |= static_cast<uint32_t>(a + (b - a) * at / of) << shift;
    }
    return out;
}

// Glyph of a Windows ANSI byte; the replacement glyph, or -1, when the font
// has none.
int32_t glyph_of(const PsfFont& font, uint8_t byte) {
    const uint32_t cp = psf::ansi_to_unicode(byte);
    const int32_t g = cp ? font.index_of(cp) : -1;
    return g >= 0 ? g : font.index_of(0xFFFD);
}

void draw_text(Canvas& cv, const PsfFont& font, int32_t x, int32_t y, const std::string& text, uint32_t colour,
               bool bold = false) {
    for (const char ch : text) {
        const int32_t g = glyph_of(font, static_cast<uint8_t>(ch));
        if (g >= 0)
            for (int32_t gy = 0; gy < font.height; ++gy)
                for (int32_t gx = 0; gx < font.width; ++gx)
                    if (font.bit(g, gx, gy)) {
                        cv.put(x + gx, y + gy, colour);
                        if (bold) cv.put(x + gx + 1, y + gy, colour);
                    }
        x += font.width;
    }
}

int32_t text_width(const CreditsBox& box, const std::string& s) { return static_cast<int32_t>(s.size()) * box.cell_w; }

bool pressed(const CreditsBox& box, int32_t what) {
    return (box.held == what && box.over) || (what >= 0 && box.space == what);
}

void draw_button(Canvas& cv, const PsfFont& font, const CreditsBox& box, int32_t i) {
    const CreditsRect r = box.buttons[static_cast<size_t>(i)];
    const bool is_default = i == box.focus;  // the default goes with the focus
    const bool down = pressed(box, i);
    cv.fill(r, kFace);
    CreditsRect b = r;
    if (is_default) {
        cv.frame(b, kBlack);
        b = inset(b, 1);
    }
    if (down) {
        cv.frame(b, kShadow);
    } else {
        cv.bevel(b, kWhite, kBlack);
        cv.bevel(inset(b, 1), kLight, kShadow);
    }
    const std::string& label = box.labels[static_cast<size_t>(i)];
    const int32_t shift = down ? 1 : 0;
    draw_text(cv, font, r.x + (r.w - text_width(box, label)) / 2 + shift, r.y + (r.h - box.cell_h) / 2 + shift, label,
              kBlack);
    if (i == box.focus && box.active) cv.dotted(inset(r, is_default ? 4 : 3), kBlack);
}

void draw_close_box(Canvas& cv, const CreditsBox& box) {
    static const char* const kCross[] = {"xx....xx", ".xx..xx.", "..xxxx..", "...xx...",
                                         "..xxxx..", ".xx..xx.", "xx....xx"};
    const CreditsRect r = box.close_box;
    const bool down = pressed(box, kCreditsCloseBox);
    cv.fill(r, kFace);
    if (down) {
        cv.bevel(r, kBlack, kWhite);
        cv.bevel(inset(r, 1), kShadow, kLight);
    } else {
        cv.bevel(r, kWhite, kBlack);
        cv.bevel(inset(r, 1), kLight, kShadow);
    }
    const int32_t x0 = r.x + (r.w - 8) / 2 + (down ? 1 : 0), y0 = r.y + (r.h - 7) / 2 + (down ? 1 : 0);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (kCross[y][x] == 'x') cv.put(x0 + x, y0 + y, kBlack);
}

}  // namespace

std::vector<std::string> credits::split(const std::string& list) {
    std::vector<std::string> out(1);
    for (const char c : list) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

namespace {

// Appends the lines of one piece of text to out: a character 13, with or
// without a line feed after it, breaks it; so does a lone line feed where
// lone_feed is set.
void break_lines(const std::string& piece, bool lone_feed, std::vector<std::string>& out) {
    out.emplace_back();
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\r' || (lone_feed && piece[i] == '\n')) {
            out.emplace_back();
            if (piece[i] == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
        } else {
            out.back() += piece[i];
        }
    }
}

CreditsBox lay_out(const std::string& title, std::vector<std::string> lines, std::vector<std::string> labels,
                   int32_t cell_w, int32_t cell_h);

}  // namespace

std::vector<std::string> credits::lines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& piece : credits::split(text)) break_lines(piece, false, out);
    return out;
}

std::vector<std::string> credits::message_lines(const std::string& text) {
    std::vector<std::string> out;
    break_lines(text, true, out);
    return out;
}

CreditsBox credits::layout(const std::string& text, const std::string& buttons, int32_t cell_w, int32_t cell_h) {
    return lay_out("Dravelin Jukebox", credits::lines(text), credits::split(buttons), cell_w, cell_h);
}

CreditsBox credits::message_layout(const std::string& text, const std::string& caption, int32_t cell_w,
                                   int32_t cell_h) {
    CreditsBox box = lay_out(caption, credits::message_lines(text), {"OK"}, cell_w, cell_h);
    box.icon_kind = BoxIcon::Stop;
    return box;
}

namespace {

CreditsBox lay_out(const std::string& title, std::vector<std::string> lines, std::vector<std::string> labels,
                   int32_t cell_w, int32_t cell_h) {
    CreditsBox box;
    box.title = title;
    box.lines = std::move(lines);
    box.labels = std::move(labels);
    box.cell_w = std::max<int32_t>(cell_w, 1);
    box.cell_h = std::max<int32_t>(cell_h, 1);

    const int32_t caption_h = box.cell_h + 4;
    const int32_t client_y = kFrame + caption_h;
    box.icon = {kFrame + kMargin, client_y + kMargin, kIconSize, kIconSize};
    box.text_x = box.icon.x + kIconSize + kIconGap;
    box.text_y = box.icon.y;
    const int32_t text_h = static_cast<int32_t>(box.lines.size()) * box.cell_h;
    if (text_h < kIconSize) box.text_y += (kIconSize - text_h) / 2;  // a short text beside the icon's middle
    int32_t text_w = 0;
    for (const auto& line : box.lines) text_w = std::max(text_w, text_width(box, line));

    int32_t label_w = 0;
    for (const auto& label : box.labels) label_w = std::max(label_w, text_width(box, label));
    const int32_t bw = std::max<int32_t>(88, label_w + 3 * box.cell_w);
    const int32_t bh = box.cell_h + 10;
    const int32_t n = static_cast<int32_t>(box.labels.size());
    const int32_t row_w = n * bw + (n - 1) * kButtonGap;

    const int32_t close_w = 2 * box.cell_w, close_h = std::max<int32_t>(caption_h - 6, 7);
    const int32_t title_w = text_width(box, box.title) + 1;
    box.w = std::max({kMinWidth, box.text_x + text_w + kMargin + 4 + kFrame, row_w + 2 * (kMargin + kFrame),
                      2 * kFrame + 4 + title_w + 8 + close_w + 2});
    const int32_t buttons_y = std::max(box.icon.y + kIconSize, box.text_y + text_h) + kButtonsAbove;
    box.h = buttons_y + bh + kMargin + kFrame;

    box.caption = {kFrame, kFrame, box.w - 2 * kFrame, caption_h};
    box.close_box = {box.caption.x + box.caption.w - 2 - close_w, box.caption.y + (caption_h - close_h) / 2, close_w,
                     close_h};
    const int32_t x0 = (box.w - row_w) / 2;
    for (int32_t i = 0; i < n; ++i) box.buttons.push_back({x0 + i * (bw + kButtonGap), buttons_y, bw, bh});
    return box;
}

}  // namespace

int32_t credits::key_down(CreditsBox& box, CreditsKey key) {
    const int32_t n = static_cast<int32_t>(box.buttons.size());
    switch (key) {
        case CreditsKey::Escape:
        case CreditsKey::Close: return 0;
        case CreditsKey::Enter: return box.focus + 1;
        case CreditsKey::Tab:
        case CreditsKey::Right:
        case CreditsKey::Down:
            box.focus = (box.focus + 1) % n;
            box.space = kCreditsNothing;
            return kCreditsGoOn;
        case CreditsKey::BackTab:
        case CreditsKey::Left:
        case CreditsKey::Up:
            box.focus = (box.focus + n - 1) % n;
            box.space = kCreditsNothing;
            return kCreditsGoOn;
        case CreditsKey::Space:
            if (box.held == kCreditsNothing) box.space = box.focus;
            return kCreditsGoOn;
        case CreditsKey::Other: return kCreditsGoOn;
    }
    return kCreditsGoOn;
}

int32_t credits::key_up(CreditsBox& box, CreditsKey key) {
    if (key != CreditsKey::Space || box.space == kCreditsNothing) return kCreditsGoOn;
    const int32_t chosen = box.space;
    box.space = kCreditsNothing;
    return chosen == box.focus ? chosen + 1 : kCreditsGoOn;
}

namespace {
// What a point is on: a button (0-based), the close box, or nothing.
int32_t target_at(const CreditsBox& box, int32_t x, int32_t y) {
    if (box.close_box.contains(x, y)) return kCreditsCloseBox;
    for (size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].contains(x, y)) return static_cast<int32_t>(i);
    return kCreditsNothing;
}
}  // namespace

int32_t credits::mouse_down(CreditsBox& box, int32_t x, int32_t y) {
    const int32_t t = target_at(box, x, y);
    box.held = t;
    box.over = t != kCreditsNothing;
    if (t >= 0) {
        box.focus = t;
        box.space = kCreditsNothing;
    }
    return kCreditsGoOn;
}

bool credits::mouse_move(CreditsBox& box, int32_t x, int32_t y) {
    if (box.held == kCreditsNothing) return false;
    const bool over = target_at(box, x, y) == box.held;
    if (over == box.over) return false;
    box.over = over;
    return true;
}

int32_t credits::mouse_up(CreditsBox& box, int32_t x, int32_t y) {
    const int32_t held = box.held;
    box.held = kCreditsNothing;
    box.over = false;
    if (held == kCreditsNothing || target_at(box, x, y) != held) return kCreditsGoOn;
    return held == kCreditsCloseBox ? 0 : held + 1;
}

bool credits::drag_area(const CreditsBox& box, int32_t x, int32_t y) {
    return box.caption.contains(x, y) && !box.close_box.contains(x, y);
}

namespace {

// A shaded disc with its shadow, size by size pixels 0xAARRGGBB; r, cx and
// cy give its radius and centre.
std::vector<uint32_t> disc(int32_t size, uint32_t light, uint32_t dark, uint32_t rim, double& r, double& cx,
                           double& cy) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
    r = size * 0.45;  // the disc, with room for its shadow
    cx = r + 0.5;
    cy = r + 0.5;
    const double shadow = size * 0.06;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const double px_x = x + 0.5, px_y = y + 0.5;
            const double d = std::hypot(px_x - cx, px_y - cy);
            uint32_t c = 0;
            if (d <= r) {
                if (d > r - 1.2) {
                    c = 0xFF000000 | rim;
                } else {
                    // lit from the top left
                    const double lit = std::hypot(px_x - (cx - r * 0.35), px_y - (cy - r * 0.35)) / (1.6 * r);
                    c = 0xFF000000 | mix(light, dark, static_cast<int32_t>(std::min(lit, 1.0) * 256), 256);
                }
            } else if (std::hypot(px_x - cx - shadow, px_y - cy - shadow) <= r) {
                c = 0x60000000;
            }
            px[static_cast<size_t>(y) * size + x] = c;
        }
    return px;
}

}  // namespace

std::vector<uint32_t> credits::stop_icon(int32_t size) {
    double r = 0, cx = 0, cy = 0;
    std::vector<uint32_t> px = disc(size, 0xFF6A5A, 0xA80000, 0x600000, r, cx, cy);
    // a white cross of two bars, three pixels thick at 32 pixels
    const double arm = r * 0.5, half = std::max(1.0, size / 20.0);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (std::abs(dx) > arm || std::abs(dy) > arm) continue;
            if (std::abs(dx - dy) <= half * 1.41 || std::abs(dx + dy) <= half * 1.41)
                px[static_cast<size_t>(y) * size + x] = 0xFFFFFFFF;
        }
    return px;
}

std::vector<uint32_t> credits::icon(const PsfFont& font, int32_t size) {
    double r = 0, cx = 0, cy = 0;
    std::vector<uint32_t> px = disc(size, 0x5A9CFF, 0x0030A8, 0x000060, r, cx, cy);
    // the "?" from the font, enlarged and centred on the disc
    const int32_t g = font.index_of('?');
    if (g < 0) return px;
    int32_t x0 = font.width, y0 = font.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < font.height; ++y)
        for (int32_t x = 0; x < font.width; ++x)
            if (font.bit(g, x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return px;
    const int32_t scale = std::max<int32_t>(1, std::min<int32_t>(static_cast<int32_t>(1.6 * r / (y1 - y0 + 1)),
                                                                 static_cast<int32_t>(1.6 * r / (x1 - x0 + 1))));
    const auto left = static_cast<int32_t>(std::lround(cx - (x1 - x0 + 1) * scale / 2.0));
    const auto top = static_cast<int32_t>(std::lround(cy - (y1 - y0 + 1) * scale / 2.0));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (font.bit(g, x, y))
                for (int32_t sy = 0; sy < scale; ++sy)
                    for (int32_t sx = 0; sx < scale; ++sx) {
                        const int32_t X = left + (x - x0) * scale + sx, Y = top + (y - y0) * scale + sy;
                        if (X >= 0 && Y >= 0 && X < size && Y < size)
                            px[static_cast<size_t>(Y) * size + X] = 0xFFFFFFFF;
                    }
    return px;
}

void credits::draw(const CreditsBox& box, const PsfFont& font, std::vector<uint32_t>& px) {
    px.assign(static_cast<size_t>(std::max(box.w, 0)) * std::max(box.h, 0), kFace);
    Canvas cv{px, box.w, box.h};
    const CreditsRect all{0, 0, box.w, box.h};
    cv.bevel(all, kLight, kBlack);
    cv.bevel(inset(all, 1), kWhite, kShadow);

    const CreditsRect& cap = box.caption;
    for (int32_t x = 0; x < cap.w; ++x) {
        const uint32_t c =
            box.active ? mix(kCaptionFrom, kCaptionTo, x, cap.w - 1) : mix(kIdleFrom, kIdleTo, x, cap.w - 1);
        cv.fill({cap.x + x, cap.y, 1, cap.h}, c);
    }
    draw_text(cv, font, cap.x + 4, cap.y + (cap.h - box.cell_h) / 2, box.title, box.active ? kWhite : kFace, true);
    draw_close_box(cv, box);

    const std::vector<uint32_t> icon =
        box.icon_kind == BoxIcon::Stop ? credits::stop_icon(box.icon.w) : credits::icon(font, box.icon.w);
    for (int32_t y = 0; y < box.icon.h; ++y)
        for (int32_t x = 0; x < box.icon.w; ++x)
            cv.blend(box.icon.x + x, box.icon.y + y, icon[static_cast<size_t>(y) * box.icon.w + x]);

    for (size_t i = 0; i < box.lines.size(); ++i)
        draw_text(cv, font, box.text_x, box.text_y + static_cast<int32_t>(i) * box.cell_h, box.lines[i], kBlack);
    for (size_t i = 0; i < box.buttons.size(); ++i) draw_button(cv, font, box, static_cast<int32_t>(i));
}
