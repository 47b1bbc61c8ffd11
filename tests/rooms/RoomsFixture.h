/*
 * Tests describe rooms as RoomSpecs, which are built into an in-memory game file and run through
 * the real loader. Load builds the bytes and hands over to LoadFile, which can also be called
 * alone to load bytes a test has changed in file. The loader's printed text ends up in output.
 */
#pragma once
// Loads writer-made game data with a ROOM chunk and frees the rooms afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/CommandLine.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"
#include "script/Error.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/RoomChunkWriter.h"

class RoomChunkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Room_RegisterChunk();
        g_CommandLine.headless = true;
        g_ErrorThrows = false;
        g_ErrorGameEnding = false;
    }
    void TearDown() override {
        // Rooms and kept UI layers are released while the game data is still loaded.
        Room_FreeAll();
        LayerList_Clear(&KeptUILayers);
        GameData_Reset();
        g_ErrorGameEnding = false;
    }
    // Pass a writer to include other chunks or to ask for chunk offsets afterwards; with null, a
    // local one is used and dropped on return.
    bool Load(const std::vector<RoomSpec>& rooms, GameDataWriter* writer = nullptr) {
        GameDataWriter local;
        GameDataWriter& w = writer ? *writer : local;
        RoomChunk_Add(w, rooms);
        file = w.Build();
        return LoadFile();
    }
    bool LoadFile() {
        testing::internal::CaptureStdout();
        bool ok = GameData_LoadBuffer(file.data(), file.size());
        output = testing::internal::GetCapturedStdout();
        // Cleared so that an error raised by a failing load does not carry over into the rest of
        // the test.
        g_ErrorGameEnding = false;
        return ok;
    }
    // File offset of the ROOM chunk's data.
    uint32_t RoomChunkData(GameDataWriter& w) const { return w.ChunkOffset("ROOM") + 8; }
    static std::vector<CLayerElement*> Elements(const CLayer* l) {
        std::vector<CLayerElement*> v;
        for (CLayerElement* e = l->elements.head; e; e = e->next) v.push_back(e);
        return v;
    }
    // Unnamed layers are skipped, the first of several equal names wins, and no match gives null.
    static CLayer* LayerNamed(CRoom* room, const char* name) {
        for (CLayer* l = room->layers.head; l; l = l->next)
            if (l->name && std::string(l->name) == name) return l;
        return nullptr;
    }

    std::vector<uint8_t> file;
    // Replaced by each load, so read it before loading again.
    std::string output;
};
