// make_demo NAME SOURCE LAYOUT MAP OUTPUT: writes the bundled demo game. SOURCE is its code in the assembler's
// text; LAYOUT names its object types and its room in the form of tools/lib/GameLayout.h, with the sprites drawn
// here; MAP is the room's grid of 16-pixel cells, one text line per row ('#' lines are comments):
//
//   .  nothing            =  grass (solid)       :  earth (solid)      B  brick (solid)
//   (  -  )  a cloud      *  a flower            v  a grass tuft
//   P  the player         o  a coin              x  a physics box      g  a glow of rising sparks
//
// The art (tiles, the player's frames, coins, crates, the sky), both fonts (rendered from a TrueType face), the
// coin's sound, the particle systems, the title's sequence and the controls panel are made here. Solid cells
// become the tilemap the player walks on and, run by run, the static bodies the boxes rest on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/Assembler.h"
#include "tools/lib/FontSheet.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GameLayout.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ParticleChunkWriter.h"
#include "tools/lib/SequenceChunkWriter.h"
#include "tools/lib/SoundChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/TilesetChunkWriter.h"
#include "tools/lib/UILayerChunkWriter.h"

namespace {

constexpr int32_t kCell = 16;
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A pixel word (red in the low byte) of an RGB colour written as 0xRRGGBB.
constexpr uint32_t Rgb(uint32_t rgb, uint32_t alpha = 255) {
    return alpha << 24 | (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16;
}

// A small deterministic noise for speckled surfaces.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    Image() = default;
    Image(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Set(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    uint32_t Get(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i)
                Set(i, j, c);
    }
    // A one-pixel frame round the whole image.
    void Border(uint32_t c) {
        Rect(0, 0, width, 1, c);
        Rect(0, height - 1, width, 1, c);
        Rect(0, 0, 1, height, c);
        Rect(width - 1, 0, 1, height, c);
    }
};

// ---- Tiles: image tile t of the tileset is tile t of the map; tile 0 is the empty cell. ----

enum Tile : uint32_t { kEmpty, kGrass, kEarth, kBrick, kCloudLeft, kCloudMiddle, kCloudRight, kFlower, kTuft, kTiles };

void Earth(Image& im, int32_t ox, int32_t top) {
    for (int32_t y = top; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            const uint32_t n = Hash(x, y, 7) % 32;
            im.Set(ox + x, y, n < 2 ? Rgb(0x6E4526) : n < 3 ? Rgb(0xB7834E) : Rgb(0x956236));
        }
}

void Grass(Image& im, int32_t ox) {
    Earth(im, ox, 0);
    for (int32_t x = 0; x < kCell; ++x) {
        const int32_t depth = 4 + int32_t(Hash(x, 0, 3) % 3); // a ragged lower edge
        for (int32_t y = 0; y < depth; ++y)
            im.Set(ox + x, y, y == 0 ? Rgb(0x9BE36B) : Rgb(0x56B447));
        im.Set(ox + x, depth, Rgb(0x2F7D32));
    }
}

void Brick(Image& im, int32_t ox) {
    im.Rect(ox, 0, kCell, kCell, Rgb(0xD9C7A6)); // mortar
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t b = -1; b < 2; ++b) {
            const int32_t x0 = b * 8 + (row ? 4 : 0) + 1, y0 = row * 8;
            for (int32_t y = y0; y < y0 + 7; ++y)
                for (int32_t x = std::max(x0, 0); x < std::min(x0 + 7, kCell); ++x)
                    im.Set(ox + x, y, y == y0 ? Rgb(0xD8765A) : y == y0 + 6 ? Rgb(0x8C3A28) : Rgb(0xB9543C));
        }
}

// A cloud tile: a flat base and round puffs (part 0 left, 1 middle, 2 right).
void Cloud(Image& im, int32_t ox, int part) {
    const float puffs[3][3] = {{12, 10, 6}, {8, 7, 9}, {4, 10, 6}}; // centre x, centre y, radius
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            const float dx = x + 0.5f - puffs[part][0], dy = y + 0.5f - puffs[part][1];
            const bool puff = dx * dx + dy * dy <= puffs[part][2] * puffs[part][2];
            const bool base = y >= 10 && y < 15 && (part == 1 || (part == 0 ? x >= 8 : x < 8));
            if (puff || base)
                im.Set(ox + x, y, y >= 12 ? Rgb(0xD6E6F5) : Rgb(0xFFFFFF));
        }
}

void Flower(Image& im, int32_t ox) {
    im.Rect(ox + 7, 8, 2, 8, Rgb(0x2F7D32));
    im.Rect(ox + 9, 11, 3, 2, Rgb(0x56B447));
    const int32_t petals[4][2] = {{8, 3}, {5, 6}, {11, 6}, {8, 9}};
    for (const auto& p : petals)
        im.Rect(ox + p[0] - 2, p[1] - 2, 3, 3, Rgb(0xF25C8A));
    im.Rect(ox + 7, 5, 2, 2, Rgb(0xFFE066));
}

void Tuft(Image& im, int32_t ox) {
    const int32_t blades[5][2] = {{3, 10}, {5, 7}, {8, 5}, {11, 8}, {13, 11}}; // x, top
    for (const auto& b : blades)
        for (int32_t y = b[1]; y < kCell; ++y)
            im.Set(ox + b[0] + (y < 11 ? (b[0] < 8 ? 1 : -1) : 0), y, y < b[1] + 2 ? Rgb(0x9BE36B) : Rgb(0x56B447));
}

Image Tiles() {
    Image im(kCell * kTiles, kCell);
    Grass(im, kCell * kGrass);
    Earth(im, kCell * kEarth, 0);
    Brick(im, kCell * kBrick);
    for (int part = 0; part < 3; ++part)
        Cloud(im, kCell * (kCloudLeft + uint32_t(part)), part);
    Flower(im, kCell * kFlower);
    Tuft(im, kCell * kTuft);
    return im;
}

// ---- Sprites ----

// The player, 12 x 16 and facing right: frame 0 stands, 1-4 walk, 5 jumps.
Image PlayerFrame(int frame) {
    Image im(12, 16);
    const int32_t bob = (frame == 2 || frame == 4) ? 1 : 0;
    const uint32_t hair = Rgb(0x4A2A1A), skin = Rgb(0xF2C69B), shirt = Rgb(0x2F6FD6), dark = Rgb(0x1E4C9A),
                   trousers = Rgb(0x3B3B58), shoe = Rgb(0x24160E), eye = Rgb(0x101018);
    // Legs: each leg's x offset per frame.
    const int32_t stride[6][2] = {{0, 0}, {-2, 2}, {0, 0}, {2, -2}, {0, 0}, {-2, 3}};
    for (int leg = 0; leg < 2; ++leg) {
        const int32_t x = (leg ? 6 : 3) + stride[frame][leg];
        const int32_t length = frame == 5 && leg == 0 ? 2 : 3;
        im.Rect(x, 12, 3, length, trousers);
        im.Rect(x, 12 + length, 3, 1, shoe);
    }
    const int32_t top = bob;
    im.Rect(3, top + 7, 6, 5, shirt); // body
    im.Rect(3, top + 11, 6, 1, dark); // belt line
    const int32_t arm = frame == 5 ? -3 : (frame == 1 ? 1 : frame == 3 ? -1 : 0);
    im.Rect(2, top + 8 + std::min(arm, 0), 1, 3, dark);
    im.Rect(9, top + 8 - std::max(arm, 0), 1, 3, dark);
    im.Set(2, top + 11 + std::min(arm, 0), skin);
    im.Set(9, top + 11 - std::max(arm, 0), skin);
    im.Rect(3, top + 2, 6, 5, skin); // head
    im.Rect(3, top + 1, 6, 2, hair);
    im.Rect(2, top + 2, 2, 3, hair);
    im.Set(7, top + 4, eye);
    im.Set(4, top, hair);
    im.Rect(5, top, 4, 1, hair);
    return im;
}

// A coin, 12 x 12, turning: its face narrows over the frames.
Image CoinFrame(int frame) {
    Image im(12, 12);
    const float half[4] = {5.5f, 3.5f, 1.2f, 3.5f};
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const float dx = (x + 0.5f - 6) / half[frame], dy = (y + 0.5f - 6) / 5.5f;
            const float d = dx * dx + dy * dy;
            if (d > 1)
                continue;
            uint32_t c = d > 0.6f ? Rgb(0xC98A12) : Rgb(0xF7C833);
            if (dx < -0.1f && dy < -0.2f && d < 0.5f)
                c = Rgb(0xFFF3B0);
            im.Set(x, y, c);
        }
    return im;
}

// A wooden crate, 16 x 16.
Image Crate() {
    Image im(16, 16, Rgb(0xB27A3F));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            if (x < 2 || y < 2 || x > 13 || y > 13)
                im.Set(x, y, Rgb(0x6B4420));
            else if (x == y || x == 15 - y || x == y + 1 || x + 1 == 15 - y)
                im.Set(x, y, Rgb(0x8A5A2B));
            else if (y == 5 || y == 10)
                im.Set(x, y, Rgb(0x9A6634));
        }
    im.Border(Rgb(0x4A2E15));
    return im;
}

// The controls panel's frame: a translucent dark fill in a light border, drawn as nine slices of 3 pixels.
Image Panel() {
    Image im(12, 12, Rgb(0x141A30, 235));
    im.Border(Rgb(0xF2E6C0));
    return im;
}

// The sky of the whole room: a gradient down to the horizon and two ranges of far hills.
Image Sky(int32_t w, int32_t h) {
    Image im(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const float t = float(y) / float(h);
        const auto mix = [t](int a, int b) { return uint32_t(std::lround(a + (b - a) * t)); };
        im.Rect(0, y, w, 1, 0xFF000000u | mix(0x4A, 0xC8) | mix(0x8C, 0xE8) << 8 | mix(0xD8, 0xF4) << 16);
    }
    for (int32_t x = 0; x < w; ++x) {
        const int32_t far = int32_t(150 - 18 * std::sin(x * 0.021) - 10 * std::sin(x * 0.057 + 1));
        const int32_t near = int32_t(178 - 14 * std::sin(x * 0.033 + 2) - 6 * std::sin(x * 0.09));
        for (int32_t y = far; y < h; ++y)
            im.Set(x, y, Rgb(0x9CC7C9));
        for (int32_t y = near; y < h; ++y)
            im.Set(x, y, Rgb(0x78B08A));
    }
    return im;
}

// ---- One texture page for every image ----

struct Page {
    static constexpr int32_t kSize = 512;
    Image image{kSize, kSize};
    int32_t x = 0, y = 0, shelf = 0;
    std::vector<TPESpec> entries;

    // Places the image (one pixel apart from the others) and returns its TPAG entry index.
    int32_t Add(const Image& im) {
        if (x + im.width > kSize) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        for (int32_t j = 0; j < im.height; ++j)
            for (int32_t i = 0; i < im.width; ++i)
                image.Set(x + i, y + j, im.Get(i, j));
        entries.push_back(TPESpec::Rect(int16_t(x), int16_t(y), int16_t(im.width), int16_t(im.height), 0));
        x += im.width + 1;
        shelf = std::max(shelf, im.height);
        return int32_t(entries.size()) - 1;
    }
    bool Fits() const { return y + shelf <= kSize; }
};

SpriteSpec Sprite(const std::string& name, Page& page, const std::vector<Image>& frames, int32_t ox, int32_t oy) {
    std::vector<int32_t> entries;
    for (const Image& f : frames)
        entries.push_back(page.Add(f));
    SpriteSpec s = SpriteSpec::Bitmap(name, frames[0].width, frames[0].height, entries);
    s.originX = ox;
    s.originY = oy;
    return s;
}

// ---- Sound ----

// A coin's chime: two notes a fourth apart, each with a bright, quickly fading tone.
std::vector<int16_t> Chime() {
    constexpr uint32_t kRate = 22050;
    std::vector<int16_t> out;
    const double notes[2][2] = {{987.77, 0.07}, {1318.51, 0.28}}; // frequency, length in seconds
    for (const auto& n : notes) {
        const size_t count = size_t(n[1] * kRate);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / kRate, phase = 2 * M_PI * n[0] * t;
            const double tone = std::sin(phase) + 0.3 * std::sin(3 * phase) + 0.15 * std::sin(5 * phase);
            const double envelope = std::exp(-t * 9) * std::min(1.0, t * 400);
            out.push_back(int16_t(std::lround(9000 * tone * envelope)));
        }
    }
    return out;
}

// ---- Particles: 0 a glow of rising sparks (placed in the room), 1 a coin's burst of stars ----

void AddParticles(GameDataWriter& w) {
    ParticleEmitterSpec glow;
    glow.name = "em_glow";
    glow.mode = 0;
    glow.number = 1;
    glow.width = 20;
    glow.height = 6;
    glow.shape = 1; // disk
    glow.colours[0] = Rgb(0xC8FF6E);
    glow.colours[1] = Rgb(0xFFF08C, 200);
    glow.colours[2] = Rgb(0xFFFFFF, 0);
    glow.lifeMin = 40;
    glow.lifeMax = 70;
    const float glowSizes[8] = {0.05f, 0.09f, 0.05f, 0.09f, -0.0005f, -0.0005f, 0, 0};
    std::copy(glowSizes, glowSizes + 8, glow.sizes);
    const float glowMotion[14] = {0.3f, 0.8f, 0, 0, 0, 270, 75, 105, 0, 12, 0, 0, 0, 0};
    std::copy(glowMotion, glowMotion + 14, glow.motion);

    ParticleEmitterSpec burst;
    burst.name = "em_coin";
    burst.mode = 1;
    burst.number = 18;
    burst.width = burst.height = 6;
    burst.shape = 4; // star
    burst.colours[0] = Rgb(0xFFD84A);
    burst.colours[1] = Rgb(0xFFF6C0);
    burst.colours[2] = Rgb(0xFFFFFF, 0);
    burst.lifeMin = 18;
    burst.lifeMax = 32;
    const float burstSizes[8] = {0.12f, 0.24f, 0.12f, 0.24f, -0.004f, -0.004f, 0, 0};
    std::copy(burstSizes, burstSizes + 8, burst.sizes);
    const float burstMotion[14] = {1.5f, 3.5f, -0.08f, 0, 0.12f, 270, 0, 360, 0, 0, 0, 360, 8, 0};
    std::copy(burstMotion, burstMotion + 14, burst.motion);

    ParticleSystemSpec glows, coin;
    glows.name = "ps_glow";
    glows.emitters = {0};
    coin.name = "ps_coin";
    coin.emitters = {1};
    ParticleChunks_Add(w, {glow, burst}, {glows, coin});
}

// ---- The title: a text track that bobs, swells and rocks, looping every two seconds ----

SeqTrackSpec RealTrack(const std::string& name, int32_t subType, const std::vector<std::vector<float>>& keys) {
    SeqTrackSpec t{"RealTrack", name};
    t.subType = subType;
    for (const std::vector<float>& k : keys) {
        std::vector<SeqChannelSpec> channels;
        for (size_t c = 1; c < k.size(); ++c)
            channels.push_back(SeqChannelSpec::Real(int32_t(c - 1), k[c]));
        t.keyframes.push_back({k[0], 1, false, channels});
    }
    return t;
}

// The title's track turns and scales about its text's centre (the origin track); width and height are the
// text's size in the title font.
SequenceSpec TitleSequence(const std::string& title, int32_t font, float width, float height) {
    SequenceSpec s;
    s.name = "seq_title";
    s.length = 60;
    s.loopmode = 1;
    SeqTrackSpec text{"TextTrack", "title"};
    text.keyframes.push_back({0, 60, false, {SeqChannelSpec::Text(0, title, false, 0, font)}});
    text.subTracks = {RealTrack("position", 14, {{0, 0, 0}, {15, 0, -3}, {30, 0, 0}, {45, 0, 3}, {60, 0, 0}}),
                      RealTrack("scale", 15, {{0, 1, 1}, {30, 1.08f, 1.08f}, {60, 1, 1}}),
                      RealTrack("rotation", 8, {{0, -3}, {30, 3}, {60, -3}}),
                      RealTrack("origin", 16, {{0, width / 2, height / 2}})};
    s.tracks = {text};
    return s;
}

// ---- The controls panel: a view-space UI layer with one framed line along the bottom ----

UILayerSpec ControlsPanel(int32_t panelSprite, int32_t font, int32_t width) {
    UIElementSpec frame;
    frame.type = 5;
    frame.index = panelSprite;
    frame.stretchWidth = frame.stretchHeight = true;
    UIElementSpec text;
    text.type = 6;
    text.index = font;
    text.text = "ARROWS walk     UP jump     ESC quit";
    text.offsetX = 8;
    text.offsetY = 1;
    UIPanelSpec bar;
    bar.name = "controls";
    bar.width = {float(width), 1};
    bar.height = {16, 1};
    bar.children = {UIChildSpec::Element(text), UIChildSpec::Element(frame)};
    UILayerSpec layer;
    layer.name = "ui_controls";
    layer.kind = 2;
    layer.style.flexDirection = 0;  // a column
    layer.style.justifyContent = 2; // at its end: the bottom
    layer.style.alignItems = 2;     // centred across
    layer.style.padding[3] = {3, 1};
    layer.children = {UIChildSpec::Panel(bar)};
    return layer;
}

// ---- The room from the map ----

bool ReadLines(const std::string& text, std::vector<std::string>* rows) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#')
            continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            rows->push_back(line);
    }
    return !rows->empty();
}

struct MapObjects {
    int32_t player, coin, box, wall;
};

// Fills the room's layers and places the map's instances on its instance layer. False with *error.
bool BuildRoom(const std::vector<std::string>& rows, const MapObjects& objects, RoomSpec& room, int32_t skySprite,
               std::string* error) {
    const int32_t cols = room.width / kCell, lines = room.height / kCell;
    if (int32_t(rows.size()) != lines) {
        *error = "the map has " + std::to_string(rows.size()) + " rows, the room " + std::to_string(lines);
        return false;
    }
    auto instances =
        std::find_if(room.layers.begin(), room.layers.end(), [](const RoomLayerSpec& l) { return l.kind == 2; });
    if (instances == room.layers.end()) {
        *error = "the room has no instance layer";
        return false;
    }
    int32_t nextId = 100001, nextLayer = 1;
    for (const RoomInstanceSpec& i : room.instances)
        nextId = std::max(nextId, i.id + 1);
    for (const RoomLayerSpec& l : room.layers)
        nextLayer = std::max(nextLayer, l.id + 1);
    const auto place = [&](int32_t object, float x, float y, float xscale = 1, float yscale = 1) {
        RoomInstanceSpec i;
        i.objectIndex = object;
        i.x = int32_t(x);
        i.y = int32_t(y);
        i.xscale = xscale;
        i.yscale = yscale;
        i.id = nextId++;
        room.instances.push_back(i);
        room.creationOrder.push_back(i.id);
        instances->instanceIds.push_back(i.id);
    };
    RoomLayerSpec solid = RoomLayerSpec::Of("Solid", nextLayer++, 4, 200);
    RoomLayerSpec decor = RoomLayerSpec::Of("Decor", nextLayer++, 4, 300);
    RoomLayerSpec effects = RoomLayerSpec::Of("Effects", nextLayer++, 3, -100);
    for (RoomLayerSpec* l : {&solid, &decor}) {
        l->tileset = 0;
        l->width = cols;
        l->height = lines;
        l->cells.assign(size_t(cols) * size_t(lines), kEmpty);
    }
    const std::map<char, Tile> solids = {{'=', kGrass}, {':', kEarth}, {'B', kBrick}};
    const std::map<char, Tile> decors = {
        {'(', kCloudLeft}, {'-', kCloudMiddle}, {')', kCloudRight}, {'*', kFlower}, {'v', kTuft}};
    for (int32_t r = 0; r < lines; ++r) {
        if (int32_t(rows[size_t(r)].size()) != cols) {
            *error = "map row " + std::to_string(r) + " is not " + std::to_string(cols) + " cells wide";
            return false;
        }
        int32_t run = 0; // solid cells so far in this row's current run
        for (int32_t c = 0; c <= cols; ++c) {
            const char ch = c < cols ? rows[size_t(r)][size_t(c)] : '.';
            const float cx = float(c * kCell + kCell / 2), cy = float(r * kCell + kCell / 2);
            const size_t cell = size_t(r) * size_t(cols) + size_t(c);
            if (auto s = solids.find(ch); s != solids.end()) {
                solid.cells[cell] = s->second;
                ++run;
                continue;
            }
            if (run > 0)
                place(objects.wall, float((c - run) * kCell) + run * kCell / 2.0f, cy, float(run));
            run = 0;
            if (auto d = decors.find(ch); d != decors.end()) {
                decor.cells[cell] = d->second;
            } else if (ch == 'P') {
                place(objects.player, cx, float((r + 1) * kCell));
            } else if (ch == 'o') {
                place(objects.coin, cx, cy);
            } else if (ch == 'x') {
                place(objects.box, cx, cy);
            } else if (ch == 'g') {
                RoomParticleSpec p;
                p.name = "glow_" + std::to_string(effects.particles.size());
                p.asset = 0;
                p.x = int32_t(cx);
                p.y = (r + 1) * kCell - 4;
                effects.particles.push_back(p);
            } else if (ch != '.' && c < cols) {
                *error = std::string("map row ") + std::to_string(r) + ": no cell '" + ch + "'";
                return false;
            }
        }
    }
    // Walls beyond the room's sides keep the boxes in.
    place(objects.wall, -kCell / 2.0f, room.height / 2.0f, 1, float(lines));
    place(objects.wall, room.width + kCell / 2.0f, room.height / 2.0f, 1, float(lines));
    RoomSequenceSpec title;
    title.name = "title";
    title.sequence = 0;
    title.x = room.width / 2;
    title.y = 26;
    effects.sequences = {title};
    RoomLayerSpec sky = RoomLayerSpec::Background("Sky", nextLayer++, 400, 0xFFFFFFFFu);
    sky.bgSprite = skySprite;
    room.layers.insert(room.layers.end(), {solid, decor, effects, sky});
    room.physics = true;
    room.gravityY = 10;
    room.pixToMeters = 0.05f;
    return true;
}

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s NAME SOURCE LAYOUT MAP OUTPUT\n", argv[0]);
        return 2;
    }
    std::string source, layoutText, mapText;
    for (auto [path, text] : {std::pair{argv[2], &source}, {argv[3], &layoutText}, {argv[4], &mapText}})
        if (!ReadFile(path, text)) {
            std::fprintf(stderr, "make_demo: cannot read %s\n", path);
            return 1;
        }
    auto fail = [](const std::string& where, const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
        return 1;
    };

    GameDataWriter writer;
    writer.general.gameName = argv[1];
    writer.general.displayName = argv[1];
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(source, writer, &error, &code))
        return fail(argv[2], error);

    // The sprites are drawn here; the layout's object types name them.
    const std::vector<std::string> spriteNames = {"spr_player", "spr_coin", "spr_box", "spr_panel", "spr_sky"};
    GameLayout layout;
    for (size_t i = 0; i < spriteNames.size(); ++i)
        layout.spriteIndex[spriteNames[i]] = int32_t(i);
    if (!GameLayout_Read(layoutText, code, writer, &layout, &error))
        return fail(argv[3], error);
    if (layout.rooms.size() != 1)
        return fail(argv[3], "the demo has one room");
    RoomSpec& room = layout.rooms[0];
    const MapObjects objects{layout.ObjectIndex("obj_player"), layout.ObjectIndex("obj_coin"),
                             layout.ObjectIndex("obj_box"), layout.ObjectIndex("obj_wall")};
    if (std::min({objects.player, objects.coin, objects.box, objects.wall}) < 0)
        return fail(argv[3], "the demo needs obj_player, obj_coin, obj_box and obj_wall");
    std::vector<std::string> rows;
    if (!ReadLines(mapText, &rows))
        return fail(argv[4], "an empty map");
    if (!BuildRoom(rows, objects, room, 4, &error))
        return fail(argv[4], error);

    // Every image on one page: the sky, the tiles, the sprites' frames and both fonts' glyph sheets.
    Page page;
    std::vector<Image> walk, coin;
    for (int f = 0; f < 6; ++f)
        walk.push_back(PlayerFrame(f));
    for (int f = 0; f < 4; ++f)
        coin.push_back(CoinFrame(f));
    std::vector<SpriteSpec> sprites;
    sprites.push_back(Sprite(spriteNames[0], page, walk, 6, 16));
    sprites.back().bboxLeft = 2; // the body, not the swinging arms
    sprites.back().bboxRight = 9;
    sprites.back().bboxTop = 1;
    sprites.push_back(Sprite(spriteNames[1], page, coin, 6, 6));
    sprites.back().speed = 8; // frames per second
    sprites.push_back(Sprite(spriteNames[2], page, {Crate()}, 8, 8));
    sprites.push_back(Sprite(spriteNames[3], page, {Panel()}, 0, 0));
    sprites.back().nineSlice = sprites.back().sliceEnabled = true;
    sprites.back().sliceLeft = sprites.back().sliceTop = sprites.back().sliceRight = sprites.back().sliceBottom = 3;
    sprites.push_back(Sprite(spriteNames[4], page, {Sky(room.width, room.height)}, 0, 0));
    for (SpriteSpec& s : sprites)
        s.masks = {SpriteMask_Solid(s)};
    const int32_t tiles = page.Add(Tiles());
    // The tileset's collision sprite: the tileset image as a box-kind sprite, so every pixel of a shown tile is solid.
    const int32_t landSprite = int32_t(sprites.size());
    sprites.push_back(SpriteSpec::Bitmap("spr_land", int32_t(kCell * kTiles), int32_t(kCell), {tiles}));
    sprites.back().collisionKind = 0;
    sprites.back().masks = {SpriteMask_Solid(sprites.back())};

    FontSheet hud, title;
    // The title's letters: light gold above the middle of the line, deep gold below.
    const FontSheetFill gold = [](int32_t y, int32_t height) { return 2 * y < height ? Rgb(0xFFE27A) : Rgb(0xF5A623); };
    if (!FontSheet_Render(kFace, 12, 32, 126, {}, Rgb(0x10142A), &hud, &error) ||
        !FontSheet_Render(kFace, 20, 32, 126, gold, Rgb(0x4A2208), &title, &error))
        return fail("make_demo", error);
    hud.font.name = "fnt_hud";
    title.font.name = "fnt_title";
    for (FontSheet* f : {&hud, &title}) {
        f->font.faceName = "DejaVu Sans";
        f->font.bold = true;
        Image sheet(f->width, f->height);
        sheet.pixels = f->pixels;
        f->font.entry = page.Add(sheet);
    }
    if (!page.Fits())
        return fail("make_demo", "the images do not fit on one texture page");

    // The sequence reader keeps its records aligned to words of the file, and the writer pads no chunk: the sequences
    // go first, before any chunk of an odd size, and the audio data last.
    const std::string titleText = "TAVELL DEMO";
    float titleWidth = 0;
    for (char c : titleText)
        for (const FontGlyphSpec& g : title.font.glyphs)
            if (g.character == uint16_t(c))
                titleWidth += g.shift;
    SequenceChunks_Add(writer, {}, {TitleSequence(titleText, 1, titleWidth, float(title.font.lineHeight))});
    writer.AddTexturePage(Page::kSize, Page::kSize, PNG_EncodeRGBA(page.image.pixels.data(), Page::kSize, Page::kSize));
    const TexturePageEntries list = TexturePageEntries_Add(writer, page.entries);
    SpriteChunk_Add(writer, list, sprites);
    TilesetSpec land = TilesetSpec::Grid("ts_land", tiles, kCell, kCell, int32_t(kTiles), kTiles);
    land.collisionSprite = landSprite;
    TilesetChunk_Add(writer, list, {land});
    FontChunk_Add(writer, list, {hud.font, title.font});
    SoundSpec chime;
    chime.name = "snd_coin";
    AudioGroupSpec group;
    group.name = "audiogroup_default";
    SoundChunk_Add(writer, {chime});
    AudioGroupChunk_Add(writer, {group});
    AddParticles(writer);
    UILayerChunk_Add(writer, {ControlsPanel(3, 0, room.width - 8)});
    GameLayout_Write(writer, layout);
    AudioDataChunk_Add(writer, {Wav_Mono16(22050, Chime())});
    if (!writer.WriteFile(argv[5]))
        return fail("make_demo", std::string("cannot write ") + argv[5]);
    return 0;
}
