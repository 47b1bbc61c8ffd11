// The ROOM chunk: room entries, views, instance records, layer records of every kind, effect descriptions,
// packed tilemap cells, and malformed chunks that fail the load with a reason.
#include "RoomsFixture.h"

#include <cstring>
#include <limits>

#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerRecords.h"
#include "script/CodeBlock.h"

namespace {

// A tilemap layer of the tileset, so many cells across and down.
RoomLayerSpec Tilemap(const std::string& name, int32_t id, int32_t tileset, int32_t width, int32_t height) {
    // The third argument is the layer kind, 4 for a tilemap. The cells are left unset, so a test
    // that wants some fills cells, which should hold width * height values, or gives the packed
    // bytes itself through packedCells.
    RoomLayerSpec t = RoomLayerSpec::Of(name, id, 4, 0);
    t.tileset = tileset;
    t.width = width;
    t.height = height;
    return t;
}

TEST_F(RoomChunkTest, RoomEntriesAndEmptySlots) {
    RoomSpec a;
    a.name = "rm_a";
    a.caption = "Caption";
    a.width = 800;
    a.height = 600;
    a.speed = 60;
    a.persistent = true;
    a.enableViews = true;
    a.clearDisplayBuffer = false;
    RoomSpec hole;
    // An absent room still takes up its index, so the list has a hole at 1 and index 2 lies past
    // its end. Both must answer as missing, and a name asked for by a bad index gives the text
    // "<undefined>" rather than null.
    hole.present = false;
    ASSERT_TRUE(Load({a, hole})) << GameData_FailText();
    ASSERT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(2));
    EXPECT_STREQ(Room_GetName(0), "rm_a");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    CRoom* r = RoomList.At(0);
    EXPECT_STREQ(r->caption, "Caption");
    EXPECT_EQ(r->width, 800);
    EXPECT_EQ(r->height, 600);
    EXPECT_EQ(r->speed, 60);
    EXPECT_TRUE(r->persistent);
    EXPECT_TRUE(r->enableViews);
    EXPECT_FALSE(r->clearViewportBackground);
    EXPECT_FALSE(r->clearDisplayBuffer);
}

TEST_F(RoomChunkTest, ViewsInstancesAndGravity) {
    RoomSpec a;
    RoomViewSpec v;
    v.visible = true;
    v.xview = 10;
    v.wview = 320;
    v.object = 3;
    for (int i = 0; i < 9; i++) a.views.push_back(v);  // only the first eight are read
    // The values are x, y, object index and instance id, as the checks on records[0] below show.
    a.instances.push_back({5, 6, 2, 100010});
    a.physics = true;
    a.gravityX = 9.8f;
    a.gravityY = -3.7f;
    GameDataWriter w;
    w.general.version = 17;
    ASSERT_TRUE(Load({a}, &w)) << GameData_FailText();
    CRoom* r = RoomList.At(0);
    // Index 7 is the last of the eight views, so this shows that the list is read right up to the
    // limit and that the ninth entry does no harm.
    EXPECT_TRUE(r->views[7]->visible);
    EXPECT_EQ(r->views[0]->xview, 10.0f);
    EXPECT_EQ(r->views[0]->wview, 320.0f);
    EXPECT_EQ(r->views[0]->object, 3);
    EXPECT_TRUE(r->physicsWorld);
    // Gravity is kept as an integer and the fraction is cut towards zero: 9.8 gives 9, and -3.7
    // gives -3, where rounding down would give -4.
    EXPECT_EQ(r->physicsGravityX, 9);
    EXPECT_EQ(r->physicsGravityY, -3);
    ASSERT_NE(r->instanceRecords, nullptr);
    ASSERT_EQ(r->instanceRecords->count, 1);
    EXPECT_EQ(r->instanceRecords->records[0]->id, 100010);
    EXPECT_EQ(r->instanceRecords->records[0]->objectIndex, 2);
}

// C++ leaves the conversion of a float to an integer undefined when the value does not fit, so the
// loader needs a fixed answer for such input. Too large a number and NaN both give INT32_MIN, the
// result that the x86 conversion instruction gives, and the load still succeeds.
TEST_F(RoomChunkTest, GravityOutsideTheIntegerRangeLoads) {
    RoomSpec a;
    a.gravityX = 1.5e26f;
    a.gravityY = std::numeric_limits<float>::quiet_NaN();
    GameDataWriter w;
    w.general.version = 17;
    ASSERT_TRUE(Load({a}, &w)) << GameData_FailText();
    CRoom* r = RoomList.At(0);
    EXPECT_EQ(r->physicsGravityX, INT32_MIN);
    EXPECT_EQ(r->physicsGravityY, INT32_MIN);
}

TEST_F(RoomChunkTest, FormatVersionsDecideWhatIsRead) {
    RoomLayerSpec l;
    l.name = "L";
    l.id = 7;
    l.kind = 2;
    // Each version adds to what the one before it reads: 2 adds the layers, 3 the layer made for
    // the sequences, 4 the creation order. The spec holds all of these for every version, so a
    // null or empty result comes from the version alone.
    struct Case {
        int16_t version;
        bool layers, sequenceLayer, creationOrder;
    } cases[] = {{1, false, false, false}, {2, true, false, false}, {3, true, true, false}, {4, true, true, true}};
    for (const Case& c : cases) {
        RoomSpec r;
        r.formatVersion = c.version;
        r.layers = {l};
        r.sequences = {3, -1};  // no sequence exists: the layer is made empty
        r.instances.push_back({0, 0, 0, 100001});
        r.creationOrder = {100001};
        ASSERT_TRUE(Load({r})) << c.version << ": " << GameData_FailText();
        CRoom* room = RoomList.At(0);
        EXPECT_EQ(LayerNamed(room, "L") != nullptr, c.layers) << c.version;
        CLayer* seq = LayerNamed(room, "Sequence");
        EXPECT_EQ(seq != nullptr, c.sequenceLayer) << c.version;
        // The layer is rightly null for versions 1 and 2, so its elements can be looked at only
        // under this check.
        if (seq) {
            EXPECT_EQ(seq->elements.count, 0);
        }
        EXPECT_EQ(room->creationOrder.count, c.creationOrder ? 1 : 0) << c.version;
        // The loop loads again through the same global room list, so the rooms of one version are
        // freed before the next is read.
        Room_FreeAll();
    }
}

TEST_F(RoomChunkTest, InstanceLayerListsItsIdsInReverse) {
    RoomSpec r;
    r.layers = {RoomLayerSpec::Instances("Instances", 500, 0, {100001, 100002, 100003})};
    ASSERT_TRUE(Load({r})) << GameData_FailText();
    CLayer* layer = Room_FindLayer(RoomList.At(0), 500);
    ASSERT_NE(layer, nullptr);
    std::vector<int32_t> ids;
    for (CLayerElement* e : Elements(layer)) ids.push_back(static_cast<CLayerInstanceElement*>(e)->instanceId);
    // The order matters to code that walks the layer: the id listed last in the file comes first
    // among the elements.
    EXPECT_EQ(ids, (std::vector<int32_t>{100003, 100002, 100001}));
    // Ids for layers made at run time must lie above every id read from a room. A layer with id
    // 500 therefore pushes the next one to at least 501, or a new layer could take the id of an
    // existing one.
    EXPECT_GE(Layer_NextRuntimeId(), 501);
}

TEST_F(RoomChunkTest, ALayerIdOfTheLargestIntegerWrapsTheNextRuntimeId) {
    // The room's sequence layer is made while the room is read, after its layers raised the largest room layer id.
    RoomSpec r;
    r.layers = {RoomLayerSpec::Instances("Top", std::numeric_limits<int32_t>::max(), 0, {})};
    r.sequences = {-1};
    ASSERT_TRUE(Load({r})) << GameData_FailText();
    CLayer* seq = LayerNamed(RoomList.At(0), "Sequence");
    ASSERT_NE(seq, nullptr);
    // The sequence layer takes the id after the largest one: 2147483647 + 1 wraps to -2147483648.
    // The wrap has to be done without signed overflow, which is undefined in C++.
    EXPECT_EQ(seq->id, std::numeric_limits<int32_t>::min());
    // These counters are globals that outlast the room. Left at the wrapped value, they would give
    // later tests ids from the negative end of the range.
    MaxRoomLayerId = LastLayerId = 0;  // for the tests after this one
}

TEST_F(RoomChunkTest, BackgroundAssetsAndTilemapLayers) {
    RoomSpec r;
    RoomLayerSpec bg = RoomLayerSpec::Background("Back", 1, 100, 0x80FF0000u);
    bg.bgSprite = 4;
    bg.bgAnimationSpeed = 2;
    RoomLayerSpec assets = RoomLayerSpec::Of("Assets", 2, 3, 0);
    assets.sprites.push_back({"spr", 3, 10, 20});
    assets.texts.push_back({"txt", 1, 2, 0, 1, 1, 0, 0xFFFFFFFFu, 0, 0, "hello"});
    assets.tiles.push_back({});
    RoomLayerSpec tm = Tilemap("Tiles", 3, 0, 3, 2);
    tm.cells = {7, 7, 7, 7, 1, 2};
    // The second tilemap has tileset -1 and no cells. Its layer must still exist, but without a
    // tilemap element, as the last check of this test expects.
    r.layers = {bg, assets, tm, Tilemap("NoTiles", 4, -1, 0, 0)};
    ASSERT_TRUE(Load({r})) << GameData_FailText();
    CRoom* room = RoomList.At(0);
    CLayer* b = Room_FindLayer(room, 1);
    ASSERT_EQ(b->elements.count, 1);
    auto* be = static_cast<CLayerBackgroundElement*>(b->elements.head);
    EXPECT_EQ(be->settings->sprite, 4);
    // The layer colour 0x80FF0000 is split in two: the low 24 bits become the blend colour
    // 0xFF0000, and the top byte 0x80 becomes the alpha, 128 / 255 or about 0.502.
    EXPECT_EQ(be->settings->blend, 0xFF0000u);
    EXPECT_NEAR(be->settings->alpha, 128 / 255.0, 1e-6);
    EXPECT_STREQ(be->name, "Back");
    CLayer* a = Room_FindLayer(room, 2);
    ASSERT_EQ(a->elements.count, 3);
    std::vector<uint32_t> kinds;
    for (CLayerElement* e : Elements(a)) kinds.push_back(e->kind);
    // Each new non-instance element goes right after the (empty) run of instance elements: reverse order.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kLayerElement_Text, kLayerElement_Sprite, kLayerElement_Tile}));
    // Read backwards, the order above means that tiles are made first, then sprites, then texts,
    // so the text is element 0. A change to the order in which the loader makes them shows up here
    // as a wrong cast.
    auto* text = static_cast<CLayerTextElement*>(Elements(a)[0]);
    EXPECT_STREQ(text->text, "hello");
    EXPECT_TRUE(RoomData_Contains(text->text));  // used in place
    CLayer* t = Room_FindLayer(room, 3);
    ASSERT_EQ(t->elements.count, 1);
    auto* tme = static_cast<CLayerTilemapElement*>(t->elements.head);
    uint32_t cells[6] = {};
    // The element keeps its cells in packed form, so they have to be unpacked before they can be
    // compared with the six values of the spec.
    EXPECT_EQ(Tilemap_UnpackCells(reinterpret_cast<uint8_t*>(tme->cells), cells, 6), 6);
    EXPECT_EQ(std::vector<uint32_t>(cells, cells + 6), (std::vector<uint32_t>{7, 7, 7, 7, 1, 2}));
    EXPECT_EQ(Room_FindLayer(room, 4)->elements.count, 0);
}

TEST_F(RoomChunkTest, EffectDescriptions) {
    RoomSpec r;
    RoomLayerSpec plain = RoomLayerSpec::Of("Plain", 1, 2, 0);
    plain.effectType = "_filter_tint";
    // Five parameters go in and three come out. The one of type 2, "tex", is not kept, and the two
    // named "pair" are joined into one with two values, which leaves col, amount and pair at
    // indices 0, 1 and 2.
    plain.params = {{1, "col", "#FF0000FF"}, {0, "amount", "0.5"}, {2, "tex", "noise.png"},
                    {0, "pair", "1"}, {0, "pair", "2"}};
    RoomLayerSpec fx = RoomLayerSpec::Of("Fx", 2, 6, 0);
    fx.effectType = "_effect_blur";
    r.layers = {plain, fx};
    ASSERT_TRUE(Load({r})) << GameData_FailText();
    LayerEffectDesc* d = Room_FindLayer(RoomList.At(0), 1)->effectDesc;
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->typeName, "_filter_tint");
    EXPECT_EQ(d->affectsSingleLayer, 1);
    EXPECT_EQ(d->paramCount, 3);
    ASSERT_EQ(d->paramArrayLength, 3);
    const float* col = static_cast<float*>(d->params[0].values);
    // A colour parameter is stored as four floats, each byte scaled to the range 0 to 1, so FF
    // becomes 1 and 00 becomes 0. A number parameter gives one float for each value.
    ASSERT_EQ(d->params[0].valueCount, 4);
    EXPECT_FLOAT_EQ(col[0], 1);
    EXPECT_FLOAT_EQ(col[1], 0);
    EXPECT_FLOAT_EQ(col[2], 0);
    EXPECT_FLOAT_EQ(col[3], 1);
    EXPECT_STREQ(d->params[1].name, "amount");
    EXPECT_FLOAT_EQ(static_cast<float*>(d->params[1].values)[0], 0.5f);
    ASSERT_EQ(d->params[2].valueCount, 2);  // two consecutive parameters of one name
    EXPECT_FLOAT_EQ(static_cast<float*>(d->params[2].values)[1], 2.0f);
    // An effect on a layer of kind 6 is not confined to one layer, while the same kind of
    // description on the ordinary layer above is marked as affecting that layer alone.
    EXPECT_EQ(Room_FindLayer(RoomList.At(0), 2)->effectDesc->affectsSingleLayer, 0);
}

TEST(TilemapCells, PackedRunsExpandAndBadRunsAreCut) {
    // A header byte with its top bit set repeats one cell: 0x83 has 3 in the low seven bits, which
    // means 3 + 1 = 4 cells of value 7. With the top bit clear the low bits count literal cells,
    // so 0x02 is followed by the cells 1 and 2. A cell is four bytes, low byte first, which makes
    // 5 + 9 = 14 bytes for six cells.
    const uint8_t packed[] = {0x83, 7, 0, 0, 0, 0x02, 1, 0, 0, 0, 2, 0, 0, 0};
    uint32_t out[6] = {};
    EXPECT_EQ(Tilemap_UnpackCells(packed, out, 6, packed + sizeof packed), 6);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{7, 7, 7, 7, 1, 2}));
    EXPECT_EQ(Tilemap_PackedSize(packed, packed + sizeof packed, 6), static_cast<int64_t>(sizeof packed));
    // A run past the cell count, too few cells, a zero literal run and a run cut by the end are refused.
    EXPECT_EQ(Tilemap_PackedSize(packed, packed + sizeof packed, 5), -1);
    EXPECT_EQ(Tilemap_PackedSize(packed, packed + sizeof packed, 7), -1);
    const uint8_t zero[] = {0x00, 0x00};
    EXPECT_EQ(Tilemap_PackedSize(zero, zero + 2, 1), -1);
    // Four cells are asked for, exactly what the first run holds, so the count is right and only
    // the cut can cause the refusal: three bytes leave two of the four that the repeated cell
    // needs.
    EXPECT_EQ(Tilemap_PackedSize(packed, packed + 3, 4), -1);
    // Unpacking stops at the destination's end even when a run is longer.
    uint32_t small[3] = {};
    // The capture has to start before the call, because unpacking reports the cut run on standard
    // output as well as through its result. The run of four 7s fills the three cells, and the
    // fourth is dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Tilemap_UnpackCells(packed, small, 3, packed + sizeof packed), 3);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("size mismatch"), std::string::npos);
    EXPECT_EQ(small[2], 7u);
}

TEST(TilemapCells, WriterPackingRoundTrips) {
    std::vector<uint32_t> cells;
    // Every 37 cells begin with twenty 5s, which pack as a repeat, and go on with up to seventeen
    // different values, which pack as literals. Values above 255 also need more than the lowest
    // byte of a cell.
    for (int i = 0; i < 700; i++) cells.push_back(i % 37 < 20 ? 5 : static_cast<uint32_t>(i));
    std::vector<uint8_t> packed = RoomChunk_PackCells(cells);
    std::vector<uint32_t> out(cells.size());
    // The measured size must be the whole buffer, so the writer may leave no bytes after the last
    // run. This is asserted first, since unpacking relies on well-formed runs.
    ASSERT_EQ(Tilemap_PackedSize(packed.data(), packed.data() + packed.size(), 700),
              static_cast<int64_t>(packed.size()));
    EXPECT_EQ(Tilemap_UnpackCells(packed.data(), out.data(), 700, packed.data() + packed.size()), 700);
    EXPECT_EQ(out, cells);
}

// Malformed chunks: each fails the load with a reason and leaves nothing half-read behind.
TEST_F(RoomChunkTest, MalformedChunksFailTheLoad) {
    // The edit is a plain function pointer, so the lambdas in the table can capture nothing. A
    // null reason means that the shared check of the message at the end of the loop is skipped for
    // that case.
    struct Case {
        const char* what;
        void (*edit)(RoomSpec&);
        const char* reason;
    };
    const Case cases[] = {
        {"background list", [](RoomSpec& r) { r.backgroundCount = 1; }, "Background found"},
        {"tile list", [](RoomSpec& r) { r.tileCount = 2; }, "Room tiles found"},
        {"tile run past its array",
         [](RoomSpec& r) {
             RoomLayerSpec t = Tilemap("", 0, 0, 2, 1);
             t.packedCells = {0x85, 1, 0, 0, 0};  // six cells for a map of two
             r.layers = {t};
         },
         "packed cells"},
        {"tile run past the file",
         [](RoomSpec& r) {
             RoomLayerSpec t = Tilemap("", 0, 0, 1000, 1000);
             // The byte 0x7f announces 127 literal cells, 508 bytes, but no cell follows it in the
             // packed data.
             t.packedCells = {0x7f};
             r.layers = {t};
         },
         "packed cells"},
        {"negative tilemap size", [](RoomSpec& r) { r.layers = {Tilemap("", 0, 0, -1, 5)}; }, "negative size"},
        {"instance count past the file",
         [](RoomSpec& r) {
             RoomLayerSpec t;
             t.kind = 2;
             // These bytes replace the layer's own data and read as the count 0x7fffffff, low byte
             // first, over two thousand million instance ids.
             t.rawKindData = {0xff, 0xff, 0xff, 0x7f};
             r.layers = {t};
         },
         "instance layer count"},
        {"effect parameter count",
         [](RoomSpec& r) {
             RoomLayerSpec t;
             t.kind = 2;
             t.effectType = "fx";
             r.layers = {t};
             r.layers[0].params.resize(1);
             r.layers[0].params[0].name = "p";
             r.layers[0].params[0].value = "1";
         },
         nullptr},
        {"creation code index", [](RoomSpec& r) { r.creationCode = 12345; }, nullptr},
    };
    for (const Case& c : cases) {
        RoomSpec r;
        c.edit(r);
        GameDataWriter w;
        // One code entry so that the game has code.
        w.AddCode("bvl_Script_x", {0x9D000000u});
        // The writer takes the parameter count from the list itself, so a wrong count cannot be
        // put in the spec. This case builds a sound file first and then changes the field in its
        // bytes.
        if (std::strcmp(c.what, "effect parameter count") == 0) {
            RoomChunk_Add(w, {r});
            file = w.Build();
            // The parameter count field sits at +44 of the layer record: make it huge.
            uint32_t data = w.ChunkOffset("ROOM") + 8;
            uint32_t entry = GameData_U32(file.data() + data + 4);
            uint32_t layers = GameData_U32(file.data() + entry + 92);
            uint32_t rec = GameData_U32(file.data() + layers + 4);
            GameData_PutU32(file.data() + rec + 44, 0x10000000u);
            EXPECT_FALSE(LoadFile()) << c.what;
        } else if (std::strcmp(c.what, "creation code index") == 0) {
            // The game has a single code entry, so index 12345 is far out of range. The load has
            // to refuse it rather than look it up.
            EXPECT_FALSE(Load({r}, &w)) << c.what;
            EXPECT_NE(std::string(GameData_FailText()).find("code index"), std::string::npos) << GameData_FailText();
        } else {
            EXPECT_FALSE(Load({r}, &w)) << c.what;
        }
        if (c.reason) {
            EXPECT_NE(std::string(GameData_FailText()).find(c.reason), std::string::npos)
                << c.what << ": " << GameData_FailText();
        }
        // Rooms and game data are global, and a failed load may have come some way before it
        // stopped. Both are cleared so that the next case starts from nothing.
        Room_FreeAll();
        GameData_Reset();
    }
}

TEST_F(RoomChunkTest, EntryOffsetsAndCountsOutsideTheFileAreRefused) {
    RoomSpec r;
    r.instances.push_back({0, 0, 0, 100001});
    r.views.push_back({});
    GameDataWriter w;
    RoomChunk_Add(w, {r});
    std::vector<uint8_t> good = w.Build();
    uint32_t data = w.ChunkOffset("ROOM") + 8;
    uint32_t entry = GameData_U32(good.data() + data + 4);
    // Each patch overwrites one 32-bit field at a file offset. Most values point far outside the
    // file, but the instance list offset is the file size less 2: it starts inside, and its
    // four-byte count would run over the end, so checking the start alone is not enough.
    struct Patch {
        const char* what;
        uint32_t at, value;
    } patches[] = {
        {"entry offset", data + 4, 0xFFFFFF00u},
        {"room count", data, 0x00FFFFFFu},
        {"name offset", entry + 0, 0xFFFFFFF0u},
        {"view list offset", entry + 44, 0xFFFFFFF0u},
        {"instance list offset", entry + 48, static_cast<uint32_t>(good.size()) - 2},
    };
    for (const Patch& p : patches) {
        // Every case starts from a fresh copy of the good file, so exactly one field is wrong at a
        // time.
        file = good;
        GameData_PutU32(file.data() + p.at, p.value);
        EXPECT_FALSE(LoadFile()) << p.what;
        EXPECT_STRNE(GameData_FailText(), "") << p.what;
        Room_FreeAll();
        GameData_Reset();
    }
    // An instance count larger than the file.
    file = good;
    uint32_t list = GameData_U32(file.data() + entry + 48);
    // The list holds four bytes for each instance, so 0x40000000 of them take 2^32 bytes, which is
    // 0 in 32-bit arithmetic. A bounds check has to compute the size in a wider type or divide
    // instead, or this count would seem to fit.
    GameData_PutU32(file.data() + list, 0x40000000u);
    EXPECT_FALSE(LoadFile());
}

// Instance records are copied out of the loaded data: records listed twice, or lying over the list that
// names them, load as the file holds them and leave the data unchanged.
TEST_F(RoomChunkTest, InstanceRecordsThatShareBytesLoadAsTheFileHoldsThem) {
    RoomSpec r;
    r.instances.push_back({1, 2, 3, 100001, 0});
    r.instances.push_back({4, 5, 6, 100002, 0, 1, 1, 1, 0, 0xFFFFFFFFu, 0, 0});
    GameDataWriter w;
    RoomChunk_Add(w, {r});
    const std::vector<uint8_t> good = w.Build();
    const uint32_t entry = GameData_U32(good.data() + w.ChunkOffset("ROOM") + 8 + 4);
    const uint32_t list = GameData_U32(good.data() + entry + 48);
    // The instance list is a count followed by record offsets, so the first record's offset is at
    // list + 4 and the second's, which the cases replace, at list + 8.
    const uint32_t first = GameData_U32(good.data() + list + 4);
    struct Case {
        const char* what;
        uint32_t second;  // where the list's second item points
        // The id lies 12 bytes into a record. For a record that starts at list - 8 this is list +
        // 4, so the id expected there is the file offset of the first record read as a number.
        int32_t secondId;
    } cases[] = {
        {"the first record twice", first, 100001},
        // The second record starts 8 bytes before the list: its creation code field is the list's second item.
        {"a record over the list", list - 8, static_cast<int32_t>(GameData_U32(good.data() + list - 8 + 12))},
    };
    for (const Case& c : cases) {
        file = good;
        GameData_PutU32(file.data() + list + 8, c.second);
        // The copy is taken after the patch and before the load, so the comparison below finds any
        // byte that the loader itself writes.
        const std::vector<uint8_t> before = file;
        ASSERT_TRUE(LoadFile()) << c.what << ": " << GameData_FailText();
        EXPECT_EQ(std::memcmp(g_GameFile.data, before.data(), before.size()), 0) << c.what;
        const RoomInstanceRecords* recs = RoomList.At(0)->instanceRecords;
        ASSERT_NE(recs, nullptr);
        ASSERT_EQ(recs->count, 2);
        EXPECT_EQ(recs->records[0]->id, 100001) << c.what;
        EXPECT_EQ(recs->records[1]->id, c.secondId) << c.what;
        // The two differ even when both records come from the same bytes, so each loaded record
        // has a creationCode of its own and not just the field as the file holds it.
        EXPECT_NE(recs->records[0]->creationCode, recs->records[1]->creationCode) << c.what;
        Room_FreeAll();
        GameData_Reset();
    }
    // A second read of the same data gives the same records.
    file = good;
    ASSERT_TRUE(LoadFile()) << GameData_FailText();
    // The chunk is described by hand to call the room loader directly on data that is already
    // loaded. Its offset skips the 8-byte header, and its size is the header's second half, the
    // four bytes just before the data.
    ChunkView room;
    room.offset = w.ChunkOffset("ROOM") + 8;
    room.data = g_GameFile.data + room.offset;
    room.size = GameData_U32(g_GameFile.data + room.offset - 4);
    ASSERT_TRUE(Room_LoadChunk(room)) << GameData_FailText();
    EXPECT_EQ(RoomList.At(0)->instanceRecords->records[1]->id, 100002);
    EXPECT_EQ(std::memcmp(g_GameFile.data, good.data(), good.size()), 0);
}

TEST_F(RoomChunkTest, SeedFilesLoad) {
    for (const std::vector<uint8_t>& seed : RoomChunk_SeedFiles()) {
        file = seed;
        EXPECT_TRUE(LoadFile()) << GameData_FailText();
        Room_FreeAll();
        GameData_Reset();
    }
}

TEST_F(RoomChunkTest, AddAndDuplicateRooms) {
    RoomSpec a;
    a.name = "a";
    a.instances.push_back({1, 2, 0, 100001});
    RoomLayerSpec l;
    l.name = "L";
    l.id = 3;
    l.kind = 2;
    l.instanceIds = {100001};
    a.layers = {l};
    ASSERT_TRUE(Load({a, a, a, a, a})) << GameData_FailText();
    // Five rooms were loaded, so indices 0 to 4 are taken and each new room goes at the end of the
    // list.
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    int32_t d = Room_Duplicate(0);
    EXPECT_EQ(d, 7);
    // A copy does not keep the name "a" of its source: it is named after its own index, as an
    // added room is.
    EXPECT_STREQ(Room_GetName(7), "__newroom7");
    CRoom* dup = RoomList.At(7);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(dup->ownsRoomData);
    ASSERT_NE(dup->instanceRecords, nullptr);
    EXPECT_EQ(dup->instanceRecords->count, 1);
    // The copy has records of its own, so changing or freeing one room leaves the instance records
    // of the other alone. The layer, in contrast, keeps its id 3, which is therefore looked up
    // within a room.
    EXPECT_NE(dup->instanceRecords->records[0], RoomList.At(0)->instanceRecords->records[0]);
    EXPECT_NE(Room_FindLayer(dup, 3), nullptr);
    // The list holds eight rooms by now, so 42 names none, and the call answers -1 instead of
    // adding a room.
    EXPECT_EQ(Room_Duplicate(42), -1);
}

}  // namespace
