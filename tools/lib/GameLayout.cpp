/*
 * Turns the text of a small game's layout into chunks of a game data file. Reading comes first:
 * each line is parsed into specs held in a GameLayout, and names become indices at once, so a name
 * has to be declared before it is used. Writing comes second: it draws the sprites onto one
 * texture page and hands the specs to the chunk writers. Both steps share the layout and the
 * writer, whose general information already changes during reading. Code blocks are assembled
 * before the layout is read, because events, moments and creation code refer to them by name.
 */
#include "tools/lib/GameLayout.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

// Tests the centre of the pixel, hence the 0.5, against the ellipse that touches the frame's
// edges. In a 4 by 4 disc, pixel (0,0) gives dx = dy = -0.75 and a sum of 1.125, so it is outside;
// pixel (1,0) gives 0.0625 + 0.5625 = 0.625 and is inside.
bool InsideShape(const GameLayoutSprite& s, int32_t x, int32_t y) {
    if (!s.disc) return true;
    const float rx = s.width / 2.0f, ry = s.height / 2.0f;
    const float dx = (x + 0.5f - rx) / rx, dy = (y + 0.5f - ry) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

// One texture page holding the sprites side by side, one frame each, with precise masks of their shapes.
void AddSprites(GameDataWriter& writer, const std::vector<GameLayoutSprite>& sprites) {
    // Widths add up and the tallest sprite sets the height: 16x8 and 10x20 share a page of 26x20.
    int32_t pageWidth = 0, pageHeight = 1;
    for (const GameLayoutSprite& s : sprites) {
        pageWidth += s.width;
        pageHeight = std::max(pageHeight, s.height);
    }
    std::vector<uint32_t> pixels(size_t(pageWidth) * size_t(pageHeight), 0);
    std::vector<TPESpec> entries;
    int32_t left = 0;
    for (const GameLayoutSprite& s : sprites) {
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                if (InsideShape(s, x, y)) pixels[size_t(y) * size_t(pageWidth) + size_t(left + x)] = s.colour;
        // The page number is not known until the finished pixels are encoded and added, so 0
        // stands here until the loop below replaces it.
        entries.push_back(TPESpec::Rect(int16_t(left), 0, int16_t(s.width), int16_t(s.height), 0));
        left += s.width;
    }
    const int page = writer.AddTexturePage(uint32_t(pageWidth), uint32_t(pageHeight),
                                           PNG_EncodeRGBA(pixels.data(), uint32_t(pageWidth), uint32_t(pageHeight)));
    for (TPESpec& e : entries) e = TPESpec::Rect(e.x, e.y, e.width, e.height, int16_t(page));
    const TexturePageEntries list = TexturePageEntries_Add(writer, entries);
    std::vector<SpriteSpec> specs;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const GameLayoutSprite& s = sprites[i];
        // Entry i was made from sprite i, so the sprite's position in the list is also the number
        // of its single frame.
        SpriteSpec spec = SpriteSpec::Bitmap(s.name, s.width, s.height, {int32_t(i)});
        if (s.disc) {
            spec.originX = s.width / 2;
            spec.originY = s.height / 2;
        }
        // The test that coloured the pixels also decides the mask, so mask and picture agree pixel
        // by pixel.
        spec.masks = {SpriteMask_Make(spec, [&](int32_t x, int32_t y) { return InsideShape(s, x, y); })};
        specs.push_back(spec);
    }
    SpriteChunk_Add(writer, list, specs);
}

}  // namespace

// Searches the vector itself, so object types that a caller appended after reading are found too;
// the first match wins when a name repeats.
int32_t GameLayout::ObjectIndex(const std::string& name) const {
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Stops at the first bad line. What earlier lines put into the layout and the writer's general
// information stays there, so neither is complete after false.
bool GameLayout_Read(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                     GameLayout* layout, std::string* error) {
    std::vector<ObjectSpec>& objects = layout->objects;
    std::vector<RoomSpec>& rooms = layout->rooms;
    std::vector<TimelineSpec>& timelines = layout->timelines;
    std::vector<GameLayoutSprite>& sprites = layout->sprites;
    std::map<std::string, int32_t>& spriteIndex = layout->spriteIndex;
    // Decided before the loop, because sprite lines fill spriteIndex themselves and would
    // otherwise shut out every sprite after the first.
    const bool ownSprites = spriteIndex.empty();
    // Holds only the object types read by this call, so parent= and instance lines do not see ones
    // the caller had already placed in the layout. The stored indices still count those.
    std::map<std::string, int32_t> objectIndex;
    // The block that the indented lines belong to.
    enum { kNone, kObject, kRoom, kTimeline } current = kNone;
    int32_t nextId = 100001;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The cut applies anywhere in a line, which is why a colour is written without a leading
        // '#'. Blank and comment lines still count towards the number in an error.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        auto codeOf = [&](const std::string& name, int32_t* out) {
            auto it = code.find(name);
            if (it == code.end()) return false;
            *out = it->second;
            return true;
        };
        if (word == "debugger") {
            writer.general.debug = 0;
            int32_t port;
            // The port is optional: without one the writer keeps the value it had.
            if (words >> port) {
                if (port < 1 || port > 65535) return fail("debugger needs a port from 1 to 65535");
                writer.general.debuggerPort = uint32_t(port);
            }
        } else if (word == "window") {
            int32_t width, height;
            if (!(words >> width >> height) || width < 1 || height < 1) return fail("window needs a size");
            writer.general.windowWidth = uint32_t(width);
            writer.general.windowHeight = uint32_t(height);
        } else if (word == "sprite") {
            if (!ownSprites) return fail("sprite line in a layout whose sprites are written elsewhere");
            GameLayoutSprite sp;
            std::string shape, colour;
            if (!(words >> sp.name >> sp.width >> sp.height >> shape >> colour))
                return fail("sprite needs a name, a size, a shape and a colour");
            // The lower limit also keeps InsideShape from dividing by a zero radius.
            if (sp.width < 1 || sp.height < 1 || sp.width > 1024 || sp.height > 1024)
                return fail("sprite sizes run from 1 to 1024");
            if (shape != "box" && shape != "disc") return fail("unknown sprite shape " + shape);
            sp.disc = shape == "disc";
            char* end = nullptr;
            // strtoul stops at the first character that is no hex digit, so *end tells whether the
            // whole word was read: 12G456 stops at the G and is refused.
            const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
            if (colour.size() != 6 || *end != 0) return fail("sprite colour " + colour + " is not RRGGBB");
            // Swaps red and blue and sets alpha to 255: FF8000 becomes 0xFF0080FF, with red FF in
            // the low byte, green 80 above it and blue 00 in the third.
            sp.colour = 0xFF000000u | uint32_t((rgb >> 16) & 255) | uint32_t(rgb & 0xFF00) | uint32_t((rgb & 255) << 16);
            spriteIndex[sp.name] = static_cast<int32_t>(sprites.size());
            sprites.push_back(sp);
            // Closes the open block, so an event or instance line straight after a sprite is
            // refused.
            current = kNone;
        } else if (word == "object") {
            ObjectSpec o;
            if (!(words >> o.name)) return fail("object without a name");
            std::string flag;
            while (words >> flag) {
                if (flag == "persistent") {
                    o.persistent = true;
                } else if (flag == "managed") {
                    o.managed = true;
                } else if (flag.rfind("parent=", 0) == 0) {
                    // An object enters objectIndex only after its flags are read, so a parent has
                    // a lower index than its child.
                    auto parent = objectIndex.find(flag.substr(7));
                    if (parent == objectIndex.end()) return fail("no object " + flag.substr(7) + " before this one");
                    o.parent = parent->second;
                } else if (flag.rfind("depth=", 0) == 0) {
                    o.depth = std::atoi(flag.c_str() + 6);
                } else if (flag.rfind("sprite=", 0) == 0) {
                    auto sprite = spriteIndex.find(flag.substr(7));
                    if (sprite == spriteIndex.end()) return fail("no sprite " + flag.substr(7) + " before this one");
                    o.spriteWord = uint32_t(sprite->second);
                } else {
                    return fail("unknown object flag " + flag);
                }
            }
            objectIndex[o.name] = static_cast<int32_t>(objects.size());
            objects.push_back(o);
            current = kObject;
        } else if (word == "event") {
            int32_t type, num;
            std::string name;
            // kObject is set only after a push, so objects.back() exists and is the object this
            // line belongs to. The room and timeline checks below work the same way.
            if (current != kObject) return fail("event outside an object");
            if (!(words >> type >> num >> name)) return fail("event needs a type, a number and a code name");
            auto it = code.find(name);
            if (it == code.end()) return fail("no code block " + name);
            objects.back().events.push_back({type, num, it->second});
        } else if (word == "room") {
            RoomSpec r;
            if (!(words >> r.name >> r.width >> r.height >> r.speed)) return fail("room needs a name, a size and a speed");
            // The size before the push is the index this room is about to get.
            writer.general.roomOrder.push_back(static_cast<int32_t>(rooms.size()));
            rooms.push_back(r);
            current = kRoom;
        } else if (word == "instance") {
            std::string object, creation;
            int32_t x, y;
            if (current != kRoom) return fail("instance outside a room");
            if (!(words >> object >> x >> y)) return fail("instance needs an object and a position");
            auto it = objectIndex.find(object);
            if (it == objectIndex.end()) return fail("no object " + object);
            RoomInstanceSpec inst{x, y, it->second, nextId};
            // A fourth argument may name creation code for this one instance; without it the field
            // keeps its default.
            if (words >> creation && !codeOf(creation, &inst.creationCode)) return fail("no code block " + creation);
            rooms.back().instances.push_back(inst);
            // The instance goes on the latest layer of its room; one that comes before the first
            // layer line is on none.
            if (!rooms.back().layers.empty()) rooms.back().layers.back().instanceIds.push_back(nextId);
            // The id moves on here and is not reset for a new room, so ids stay distinct across
            // all rooms read by this call.
            rooms.back().creationOrder.push_back(nextId++);
        } else if (word == "layer") {
            RoomLayerSpec l;
            if (current != kRoom) return fail("layer outside a room");
            if (!(words >> l.name)) return fail("layer without a name");
            // The result is not tested because the depth is optional; a line that ends after the
            // name leaves the default in place.
            words >> l.depth;
            l.id = static_cast<int32_t>(rooms.back().layers.size()) + 1;
            rooms.back().layers.push_back(l);
        } else if (word == "creation") {
            std::string name;
            if (current != kRoom) return fail("creation code outside a room");
            // codeOf writes straight into the room, so a second creation line replaces the first.
            if (!(words >> name) || !codeOf(name, &rooms.back().creationCode)) return fail("no code block " + name);
        } else if (word == "timeline") {
            TimelineSpec t;
            if (!(words >> t.name)) return fail("timeline without a name");
            timelines.push_back(t);
            current = kTimeline;
        } else if (word == "moment") {
            TimelineMomentSpec m;
            std::string name;
            if (current != kTimeline) return fail("moment outside a timeline");
            if (!(words >> m.time >> name)) return fail("moment needs a time and a code name");
            if (!codeOf(name, &m.code)) return fail("no code block " + name);
            // Moments keep the order of their lines; nothing here sorts them by time.
            timelines.back().moments.push_back(m);
        } else {
            return fail("unknown word " + word);
        }
    }
    return true;
}

void GameLayout_Write(GameDataWriter& writer, const GameLayout& layout) {
    // The sprite list is also empty when the caller wrote the sprites itself, so no page is added
    // for them here.
    if (!layout.sprites.empty()) AddSprites(writer, layout.sprites);
    if (!layout.objects.empty()) ObjectChunk_Add(writer, layout.objects);
    if (!layout.rooms.empty()) RoomChunk_Add(writer, layout.rooms);
    if (!layout.timelines.empty()) TimelineChunk_Add(writer, layout.timelines);
    // One below the first id that reading hands out, so a game without instances records 100000.
    // The maximum is taken, not a count, since a caller may add instances with ids of its own.
    int32_t last = 100000;
    for (const RoomSpec& r : layout.rooms)
        for (const RoomInstanceSpec& i : r.instances) last = std::max(last, i.id);
    writer.general.lastInstanceId = static_cast<uint32_t>(last);
}

bool GameLayout_Add(const std::string& text, const std::map<std::string, int>& code, GameDataWriter& writer,
                    std::string* error) {
    GameLayout layout;
    // No chunk is added until the whole text has been read without error.
    if (!GameLayout_Read(text, code, writer, &layout, error)) return false;
    GameLayout_Write(writer, layout);
    return true;
}


std::vector<uint8_t> GameLayout_BuildFile(const std::string& name, const std::string& source, const std::string& layout,
                                          std::string* error) {
    GameDataWriter writer;
    writer.general.gameName = name;
    writer.general.displayName = name;
    std::map<std::string, int> code;
    // Fills the map from code names to indices that the layout's lines are looked up in, so it has
    // to run first.
    if (!Assembler_Assemble(source, writer, error, &code)) return {};
    if (!layout.empty() && !GameLayout_Add(layout, code, writer, error)) return {};
    return writer.Build();
}
